// The output pane's appending: very long output lines go on over further lines of the pane,
// whether they come in one piece or in many.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include "ide/OutMemo.h"

namespace kv::ide::test {
namespace {

std::vector<int> LineLengths(const TOutMemo& memo) {
  std::vector<int> lengths;
  for (QTextBlock b = memo.document()->firstBlock(); b.isValid(); b = b.next())
    lengths.push_back(int(b.length()) - 1);
  return lengths;
}

TEST(OutMemoTest, LongLinesContinueOnTheNextLine) {
  const int max = kOutMemoMaxLine;
  TOutMemo whole;
  whole.Append("ab\n" + QString(2 * max + 10, 'x') + "\ncd");
  EXPECT_EQ(LineLengths(whole), (std::vector<int>{2, max, max, 10, 2}));
  EXPECT_EQ(whole.toPlainText().remove('\n'), "ab" + QString(2 * max + 10, 'x') + "cd");

  // The same text in pieces of 1,000 characters, after a line already begun.
  TOutMemo pieces;
  pieces.Append("ab");
  for (int i = 0; i < 9; ++i) pieces.Append(QString(1000, 'y'));
  pieces.Append("\n");
  EXPECT_EQ(LineLengths(pieces), (std::vector<int>{max, max, 9002 - 2 * max, 0}));
  EXPECT_TRUE(pieces.LastLineEmpty());
  EXPECT_EQ(pieces.textCursor().position(), pieces.document()->characterCount() - 1);
}

// Output streaming in is drawn a little later, not line by line; input shows at once.
TEST(OutMemoTest, HeldBackOutputIsDrawnSoonAndBeforeInput) {
  TOutMemo memo;
  memo.show();
  memo.Append("a\n");
  EXPECT_TRUE(QTest::qWaitFor([&] { return memo.updatesEnabled(); }, 5000));
  memo.Append("name? ");
  memo.BeginInput();
  EXPECT_TRUE(memo.updatesEnabled());
}

// Lines streaming into a shown pane are laid out and measured once, when the pane is drawn: the
// drawn pane then has scroll bars over every line, its widest last line included, shows the
// last line, and keeps the caret at the end; a caret the user put elsewhere goes back at once.
TEST(OutMemoTest, StreamedOutputIsDrawnScrolledToItsEnd) {
  TOutMemo memo;
  memo.resize(300, 120);
  memo.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&memo));
  for (int i = 0; i < 500; ++i) memo.Append(QString("line %1\n").arg(i));
  memo.Append(QString(200, 'w'));
  EXPECT_EQ(memo.blockCount(), 501);
  ASSERT_TRUE(QTest::qWaitFor([&] { return memo.updatesEnabled(); }, 5000));
  const QScrollBar* down = memo.verticalScrollBar();
  EXPECT_GE(down->maximum(), 400);
  EXPECT_EQ(down->value(), down->maximum());
  EXPECT_GT(memo.horizontalScrollBar()->maximum(), 0);
  EXPECT_TRUE(memo.viewport()->rect().intersects(memo.cursorRect()));
  EXPECT_TRUE(memo.textCursor().atEnd());

  QTextCursor away = memo.textCursor();
  away.setPosition(3);
  away.setPosition(8, QTextCursor::KeepAnchor);
  memo.setTextCursor(away);
  memo.Append("end\n");
  EXPECT_TRUE(memo.textCursor().atEnd());
  EXPECT_FALSE(memo.textCursor().hasSelection());
}

}  // namespace
}  // namespace kv::ide::test
