// Painting the editor in its Qt window: a row looks the same however much of it is repainted,
// and a selection in Arabic text is highlighted where its letters are drawn.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "editor/CodeHighlighterPas.h"
#include "editor/qt/CodeEditWidget.h"
#include "editor/qt/tests/CodeEditKeyTyping.h"
#include "editor/tests/CodeEditFixture.h"
#include "platform/Cp1256.h"

namespace kv::editor {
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

// A row of code with Arabic strings, Latin text and a number inside them; its right-to-left
// stretches (columns from 1, both ends in).
struct TMixedRow {
  const char* Text;  // UTF-8
  std::vector<std::pair<int, int>> Stretches;
};
const TMixedRow kLeadsRow{"PrintLN(\"شكراً لك يا أحمد\");", {{10, 25}}};
const TMixedRow kMixedRow{"x(\"شكراً لك يا أحمد\", \"abc مرحباً 12 سارة\");", {{4, 19}, {28, 41}}};
const TMixedRow kGreetingRow{"PrintLN(\"مرحبا بالعالم\", 12);", {{10, 22}}};

class CodeEditSelectionPaintTest : public CodeEditPaintTest {
 protected:
  static constexpr QRgb kSelected = qRgb(0, 255, 0);  // the highlight, nowhere else in the row
  static constexpr QRgb kSelectedText = qRgb(0, 0, 255);

  CodeEditSelectionPaintTest() {
    edit.SelectedColor().SetBackground(0x0000FF00);
    edit.SelectedColor().SetForeground(0x00FF0000);
    edit.SetAlwaysShowCaret(true);
  }

  // The row on line 1, and where the caret of each of its places is drawn (index: column from
  // 1, up to one past the row's end), the caret brought there by keys.
  void Show(const TMixedRow& row) {
    const std::string line = Utf8ToCp1256(row.Text);
    edit.SetText(line + "\r\n\r\n");
    stops.assign(1, 0);
    for (int column = 1; column <= int(line.size()) + 1; ++column) {
      test::PressKey(&edit, Qt::Key_Home);
      for (int i = 1; i < column; ++i) test::PressKey(&edit, Qt::Key_Right);
      EXPECT_EQ(edit.CaretX(), column);
      stops.push_back(edit.CaretRect().left() + 1);  // the bar's two pixels straddle its place
    }
  }

  // The picture of line 1 with the caret away on line 2, the selection kept.
  QImage Row() {
    edit.SetCaretAndSelection({1, 2}, edit.BlockBegin(), edit.BlockEnd());
    return Render().copy(0, 0, edit.viewport()->width(), edit.LineHeight());
  }

  // The selection as drawn: its highlight lies where the caret can stand at each of its edges,
  // the selected letters' ink on it and every other letter's ink off it.
  void ExpectHighlightWhereItsLettersAreDrawn() {
    const QImage row = Row();
    const auto highlighted = [&](int x) {
      for (int y = 0; y < row.height(); ++y)
        if (row.pixel(x, y) == kSelected) return true;
      return false;
    };
    bool any = false;
    for (int x = edit.GutterWidth() + 2; x < row.width(); ++x) {
      const bool on = highlighted(x);
      any = any || on;
      if (on != highlighted(x - 1)) {
        const bool atStop = std::any_of(stops.begin() + 1, stops.end(),
                                        [&](int s) { return std::abs(s - x) <= 1; });
        EXPECT_TRUE(atStop) << "the highlight has an edge at " << x << " where no caret stands";
      }
      for (int y = 0; y < row.height(); ++y) {
        const QColor c(row.pixel(x, y));
        if (c.blue() > 128 && c.red() < 64 && c.green() < 64) {
          EXPECT_TRUE(on) << "a selected letter is drawn off the highlight at " << x;
        }
        if (qGray(c.rgb()) < 64 && !(c.blue() > 128)) {
          EXPECT_FALSE(on) << "a letter not selected is drawn on the highlight at " << x;
        }
      }
    }
    EXPECT_TRUE(any);
  }

  // A point on line 1 where the caret of a column is drawn.
  QPoint AtStop(int column) const { return {stops[std::size_t(column)], edit.LineHeight() / 2}; }

  std::vector<int> stops;
};

TEST_F(CodeEditSelectionPaintTest, KeysSelectArabicLettersAndTheirHighlightIsWhereTheyAreDrawn) {
  struct Case {
    const TMixedRow* row;
    int right, shiftRight;
    const char* selected;  // UTF-8
  } cases[] = {
      {&kLeadsRow, 9, 3, "شكر"},
      {&kLeadsRow, 9, 5, "شكراً"},
      {&kLeadsRow, 14, 6, " لك يا"},
      {&kMixedRow, 1, 6, "(\"شكرا"},           // from Latin into Arabic
      {&kMixedRow, 15, 12, "أحمد\", \"abc "},  // out of one stretch, through Latin
      {&kMixedRow, 29, 8, "حباً 12 "},          // over the number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    Show(*c.row);
    test::PressKey(&edit, Qt::Key_Home);
    for (int i = 0; i < c.right; ++i) test::PressKey(&edit, Qt::Key_Right);
    for (int i = 0; i < c.shiftRight; ++i) test::PressKey(&edit, Qt::Key_Right, Qt::ShiftModifier);
    QApplication::clipboard()->clear();
    test::PressKey(&edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8(c.selected));
    ExpectHighlightWhereItsLettersAreDrawn();
  }
}

TEST_F(CodeEditSelectionPaintTest, TheMouseSelectsTheArabicLettersItPassesOver) {
  Show(kMixedRow);
  const std::string line = Utf8ToCp1256(kMixedRow.Text);
  struct Case {
    const char* name;
    const char* selected;  // UTF-8: dragged over from its start to its end, or back
    bool backwards;
  } cases[] = {
      {"a word, from its first letter leftwards", "مرحباً", false},
      {"the last word, from its end rightwards", "سارة", true},
      {"from Latin into the stretch, to a number", "abc مرحباً 1", false},
      {"from the stretch out to Latin", "لك يا أحمد\", \"", false},
      {"over the number", "12", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string selected = Utf8ToCp1256(c.selected);
    const int first = int(line.find(selected)) + 1, end = first + int(selected.size());
    test::PressKey(&edit, Qt::Key_Home);  // no selection to drag away
    if (c.backwards)
      test::Drag(edit.viewport(), AtStop(end), AtStop(first));
    else
      test::Drag(edit.viewport(), AtStop(first), AtStop(end));
    EXPECT_EQ(edit.SelText(), selected);
    ExpectHighlightWhereItsLettersAreDrawn();
  }
}

// The pixel columns of a picture of one row that hold ink (dark pixels).
std::vector<bool> InkColumns(const QImage& row) {
  std::vector<bool> ink(std::size_t(row.width()), false);
  for (int y = 0; y < row.height(); ++y)
    for (int x = 0; x < row.width(); ++x)
      if (qGray(row.pixel(x, y)) < 160) ink[std::size_t(x)] = true;
  return ink;
}

TEST_F(CodeEditSelectionPaintTest, TheCaretStandsBetweenTheLettersAroundItWhereTheyAreDrawn) {
  for (const TMixedRow* row : {&kGreetingRow, &kLeadsRow, &kMixedRow}) {
    SCOPED_TRACE(row->Text);
    Show(*row);
    edit.SetCaretXY({1, 2});
    const std::vector<bool> ink = InkColumns(Row());
    for (const auto& [first, last] : row->Stretches) {
      SCOPED_TRACE(first);
      // The stretch's ink, from the picture.
      int inkLeft = INT_MAX, inkRight = -1;
      for (int x = Cells(1, first, 1).left(); x <= Cells(1, last, 1).right(); ++x)
        if (ink[std::size_t(x)]) {
          inkLeft = std::min(inkLeft, x);
          inkRight = x;
        }
      ASSERT_LE(inkLeft, inkRight);
      // Before its first letter the caret stands at its right end, where a letter typed there
      // shows; after its last letter, at its left end; in between it goes from right to left
      // (a number read left to right aside) and never leaves it.
      EXPECT_LE(std::abs(stops[std::size_t(first)] - (inkRight + 1)), 1);
      EXPECT_LE(std::abs(stops[std::size_t(last) + 1] - inkLeft), 1);
      for (int column = first + 1; column <= last; ++column) {
        SCOPED_TRACE(column);
        EXPECT_GE(stops[std::size_t(column)], inkLeft);
        EXPECT_LE(stops[std::size_t(column)], inkRight + 1);
      }
    }
  }
  // A click where the caret of a place is drawn puts the caret at that place, and shows it
  // there.
  Show(kMixedRow);
  for (int column = 1; column < int(stops.size()); ++column) {
    SCOPED_TRACE(column);
    test::Mouse(edit.viewport(), QEvent::MouseButtonPress, AtStop(column), Qt::LeftButton,
                Qt::LeftButton);
    test::Mouse(edit.viewport(), QEvent::MouseButtonRelease, AtStop(column), Qt::LeftButton,
                Qt::NoButton);
    // Two places drawn at one x (either side of a mark) give the later.
    const bool markAfter =
        column + 1 < int(stops.size()) && stops[std::size_t(column) + 1] == stops[column];
    EXPECT_EQ(edit.CaretX(), markAfter ? column + 1 : column);
    EXPECT_EQ(edit.CaretRect().left() + 1, stops[std::size_t(column)]);
  }
}

TEST_F(CodeEditPaintTest, ArabicTextLooksTheSameWhereverItStandsOnItsLine) {
  // The same string shown near the line's start and far into it, the view scrolled so that it
  // stands in the same cells: wherever the words fall, also across column 1024 and its
  // multiples, each is drawn whole and in its place.
  const std::string code = Utf8ToCp1256("x := \"مرحبا بالعالم\" + \"شكراً لك\";");
  const auto shown = [&](int column) {  // the code starting at column, the view on it
    edit.SetText(std::string(std::size_t(column - 1), '-') + code + std::string(100, '-') + "\r\n");
    edit.SetLeftChar(column);
    EXPECT_EQ(edit.LeftChar(), column);
    return Render();
  };
  const QImage near = shown(2);
  for (int column : {1015, 1017, 1020, 1024, 2040, 3070, 4090, 8185, 40000}) {
    SCOPED_TRACE(column);
    EXPECT_EQ(shown(column), near);
  }
}

TEST_F(CodeEditPaintTest, ALongRunOfArabicRepaintedFromAnyCellLooksAsWhenPaintedWhole) {
  // A run of words longer than is laid out at once is cut at fixed places: a part of the view
  // repainted alone, there too, shows what the whole view shows.
  const std::string words = Utf8ToCp1256("مرحبا بالعالم شكراً لك ");
  std::string line = "x := \"";
  while (line.size() < 3 * kCodeRtlRunLimit) line += words;
  edit.SetText(line + "\";\r\n");
  const int cells = edit.CharsInWindow();
  for (int view : {int(kCodeRtlRunLimit) - 30, 2 * int(kCodeRtlRunLimit) - 10}) {  // over cuts
    SCOPED_TRACE(view);
    edit.SetLeftChar(view);
    ASSERT_EQ(edit.LeftChar(), view);
    const QImage whole = Render();
    for (int cell = 1; cell < cells; cell += 11) {
      SCOPED_TRACE(cell);
      EXPECT_EQ(Repaint(whole, Cells(1, cell, 1)), whole);
      EXPECT_EQ(Repaint(whole, Cells(1, cell, cells - cell)), whole);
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
}  // namespace kv::editor
