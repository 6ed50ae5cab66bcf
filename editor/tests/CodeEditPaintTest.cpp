// Painting the editor in its Qt window: a row looks the same however much of it is repainted.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include "editor/CodeEditWidget.h"
#include "editor/CodeHighlighterPas.h"
#include "editor/tests/core/CodeEditFixture.h"
#include "platform/Cp1256.h"

namespace kv {
namespace {

class CodeEditPaintTest : public ::testing::Test {
 protected:
  CodeEditPaintTest() {
    edit.resize(560, 120);
    edit.show();
    QApplication::processEvents();
  }

  QImage Render() {
    QImage image(edit.viewport()->size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    edit.viewport()->render(&image);
    return image;
  }

  // Repaints only Area over a picture of the whole window, as the window does when a part of
  // it is invalidated.
  QImage Repaint(const QImage& whole, const QRect& area) {
    QImage image = whole;
    edit.viewport()->render(&image, area.topLeft(), QRegion(area));
    return image;
  }

  QRect Cells(int line, int firstColumn, int count) const {
    return QRect(edit.GutterWidth() + 2 + (firstColumn - 1) * edit.CharWidth(),
                 (line - 1) * edit.LineHeight(), count * edit.CharWidth(), edit.LineHeight());
  }

  TCodeEdit edit;
};

struct TArabicLine {
  const char* Text;  // UTF-8
  int First, Last;   // the columns of its Arabic text
};

const TArabicLine kArabicLines[] = {
    {"PrintLN(\"شكراً لك يا أحمد\");", 10, 25},
    {"x := \"مرحباً يا سارة، المرة رقم \" + 5;", 7, 32},
};

TEST_F(CodeEditPaintTest, ArabicRowRepaintedFromAnyCellLooksAsWhenPaintedWhole) {
  for (const TArabicLine& line : kArabicLines) {
    SCOPED_TRACE(line.Text);
    edit.SetText(Utf8ToCp1256(line.Text) + "\r\n\r\n");
    edit.SetCaretXY({1, 2});
    const QImage whole = Render();
    const int cells = int(Utf8ToCp1256(line.Text).size());
    for (int column = line.First; column <= line.Last; ++column) {
      SCOPED_TRACE(column);
      // The caret's blink repaints one cell; typing repaints from the caret to the row's end.
      EXPECT_EQ(Repaint(whole, Cells(1, column, 1)), whole);
      EXPECT_EQ(Repaint(whole, Cells(1, column, cells - column + 1)), whole);
    }
  }
}

TEST_F(CodeEditPaintTest, SelectingPartOfArabicTextMovesNoLetter) {
  // A selection drawn in the text's own colours shows exactly the unselected row: the words
  // are laid out as before, only coloured by cells.
  edit.SelectedColor().SetForeground(edit.Font().Color);
  edit.SelectedColor().SetBackground(edit.Color());
  for (const TArabicLine& line : kArabicLines) {
    SCOPED_TRACE(line.Text);
    edit.SetText(Utf8ToCp1256(line.Text) + "\r\n\r\n");
    edit.SetCaretXY({1, 2});
    const QImage plain = Render();
    for (int column = line.First + 1; column < line.Last; column += 3) {
      SCOPED_TRACE(column);
      edit.SetCaretAndSelection({1, 2}, {column, 1}, {line.Last, 1});
      ASSERT_TRUE(edit.SelAvail());
      EXPECT_EQ(Render(), plain);
    }
  }
}

TEST_F(CodeEditPaintTest, ATokenBegunFarLeftColoursTheViewOfALongLine) {
  TCodePasSyn pas;
  pas.CommentAttri()->SetForeground(clRed);
  pas.StringAttri()->SetForeground(clBlue);
  pas.KeyAttri()->SetForeground(clGreen);
  edit.SetHighlighter(&pas);
  edit.SetOptions(edit.Options() & ~eoScrollPastEol);  // scrolls as far as the longest line
  std::string words;
  for (int i = 0; words.size() < 60000; ++i) words += "begin end x" + std::to_string(i) + " ";
  struct Case {
    const char* name;
    std::string opening;  // begins the token far left of the view
  } cases[] = {{"comment", "{"}, {"string", "'"}, {"open comment", "(*"}};
  const int view = 90000;  // the first column shown
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string line = std::string(30000, ' ') + "if " + c.opening + words + words;
    edit.SetText(line + "\r\n");
    edit.SetLeftChar(view);
    ASSERT_EQ(edit.LeftChar(), view);
    const QImage far = Render();
    // The same columns shown from a short line that opens the token just before them.
    edit.SetText(c.opening + line.substr(view - 1, 400) + "\r\n");
    edit.SetLeftChar(int(c.opening.size()) + 1);
    EXPECT_EQ(Render(), far);
  }
  edit.SetHighlighter(nullptr);
}

// Notes the length of every line it is handed.
class TLengthSpy : public test::TQuoteSyn {
 public:
  void SetLine(const std::string& line, int number) override {
    longest = std::max(longest, line.size());
    TQuoteSyn::SetLine(line, number);
  }
  std::size_t longest = 0;
};

TEST_F(CodeEditPaintTest, ARepaintOverALongLineReadsOnlyTheColumnsAroundTheView) {
  // An idle window repaints the caret's cell at every blink: over a long line that must cost
  // what the window shows, not the whole line.
  TLengthSpy spy;
  edit.SetHighlighter(&spy);
  edit.SetOptions(edit.Options() & ~eoScrollPastEol);
  std::string line = "x = \"a string\" // ";
  while (line.size() < 4000000) line += "a comment that goes on \t and on ";
  edit.SetText(line + "\r\n");
  edit.SetCaretXY({3, 1});
  (void)Render();  // the first paint of the line indexes it
  for (int column : {1, 2000000, 3900000}) {
    SCOPED_TRACE(column);
    edit.SetLeftChar(column);
    (void)Render();
    spy.longest = 0;
    (void)Render();
    (void)Repaint(Render(), Cells(1, 3, 1));
    // Far in, the comment's token is known from the index and nothing is scanned at all.
    if (column == 1) {
      EXPECT_GT(spy.longest, 0u);
    }
    EXPECT_LT(spy.longest, TCodeLineIndex::kLongLine);
  }
  edit.SetHighlighter(nullptr);
}

}  // namespace
}  // namespace kv
