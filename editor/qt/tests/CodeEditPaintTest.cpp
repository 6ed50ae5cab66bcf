// Painting the editor in its Qt window: a row looks the same however much of it is repainted,
// and a selection in Arabic text is highlighted where its letters are drawn.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGlyphRun>
#include <QImage>
#include <QTextLayout>
#include <algorithm>
#include <numeric>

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

// The column of the cell where each column's character is drawn (index: column from 1): its
// own outside the stretches; inside one, where the toolkit places its glyph when it lays the
// stretch out from right to left (a mark counts as lying left of its letter).
std::vector<int> DrawnCells(const TMixedRow& row) {
  const std::string line = Utf8ToCp1256(row.Text);
  std::vector<int> cellOf(line.size() + 1);
  std::iota(cellOf.begin(), cellOf.end(), 0);
  for (const auto& [first, last] : row.Stretches) {
    QString text;
    for (int c = first; c <= last; ++c)
      text += QChar(char16_t(Cp1256ToUnicode(std::uint8_t(line[std::size_t(c - 1)]))));
    QTextLayout layout(text, QFont("DejaVu Sans"));
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    layout.createLine().setLineWidth(100000);
    layout.endLayout();
    std::vector<std::pair<double, int>> order;  // (glyph x, -index)
    for (int k = 0; k < int(text.size()); ++k) {
      double x = 1e9;
      for (const QGlyphRun& run : layout.glyphRuns(k, 1))
        for (const QPointF& p : run.positions()) x = std::min(x, p.x());
      order.emplace_back(x, -k);
    }
    std::sort(order.begin(), order.end());
    for (int rank = 0; rank < int(order.size()); ++rank)
      cellOf[std::size_t(first - order[std::size_t(rank)].second)] = first + rank;
  }
  return cellOf;
}

class CodeEditSelectionPaintTest : public CodeEditPaintTest {
 protected:
  static constexpr TColor kSelected = 0x0000FF00;  // pure green, nowhere else in the row

  CodeEditSelectionPaintTest() {
    edit.SelectedColor().SetBackground(kSelected);
    edit.SelectedColor().SetForeground(clBlack);
  }

  void Show(const TMixedRow& row) {
    edit.SetText(Utf8ToCp1256(row.Text) + "\r\n\r\n");
    cellOf = DrawnCells(row);
  }

  // The columns of line 1 whose cells show mostly the selection's background.
  std::vector<int> HighlightedColumns() {
    const QImage image = Render();
    std::vector<int> out;
    for (int column = 1; column < int(cellOf.size()); ++column) {
      const QRect r = Cells(1, column, 1);
      int green = 0;
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
          green += (image.pixel(x, y) & 0xFFFFFF) == 0x00FF00u;
      if (green * 5 > r.width() * r.height() * 2) out.push_back(column);
    }
    return out;
  }

  // The cells where the selected characters of line 1 are drawn.
  std::vector<int> CellsOfSelection() {
    std::vector<int> out;
    const TPoint b = MinPoint(edit.BlockBegin(), edit.BlockEnd());
    const TPoint e = MaxPoint(edit.BlockBegin(), edit.BlockEnd());
    for (int column = b.X; column < e.X && column < int(cellOf.size()); ++column)
      out.push_back(cellOf[std::size_t(column)]);
    std::sort(out.begin(), out.end());
    return out;
  }

  // A point inside the cell of a column of line 1: on its right or its left half.
  QPoint InCell(int column, bool rightHalf) const {
    const QRect r = Cells(1, column, 1);
    return {rightHalf ? r.right() - 1 : r.left() + 1, r.center().y()};
  }

  std::vector<int> cellOf;
};

TEST_F(CodeEditSelectionPaintTest, KeysSelectArabicLettersAndTheirCellsAreHighlighted) {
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
    EXPECT_EQ(HighlightedColumns(), CellsOfSelection());
  }
}

TEST_F(CodeEditSelectionPaintTest, TheMouseSelectsTheArabicLettersItPassesOver) {
  Show(kMixedRow);
  struct Case {
    const char* name;
    int from;  // the cell pressed, on its right half or its left half
    bool fromRight;
    int to;  // the cell released over
    bool toRight;
    const char* selected;  // UTF-8
  } cases[] = {
      {"from the first letter of a word leftwards", 41, true, 37, false, "مرحبا"},
      {"the last word, rightwards from its end", 28, false, 31, true, "سارة"},
      {"from Latin into the stretch, to a number", 24, false, 33, true, "abc مرحباً 1"},
      {"from the stretch out to Latin", 13, true, 24, false, "لك يا أحمد\", \""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::PressKey(&edit, Qt::Key_Home);  // no selection to drag away
    test::Drag(edit.viewport(), InCell(c.from, c.fromRight), InCell(c.to, c.toRight));
    EXPECT_EQ(edit.SelText(), Utf8ToCp1256(c.selected));
    EXPECT_EQ(HighlightedColumns(), CellsOfSelection());
  }
}

const TMixedRow kGreetingRow{"PrintLN(\"مرحبا بالعالم\", 12);", {{10, 22}}};

TEST_F(CodeEditSelectionPaintTest, TheCaretStandsBetweenTheCharactersAroundItWhereTheyAreDrawn) {
  edit.SetAlwaysShowCaret(true);
  for (const TMixedRow* row : {&kGreetingRow, &kLeadsRow, &kMixedRow}) {
    SCOPED_TRACE(row->Text);
    Show(*row);
    const int count = int(cellOf.size()) - 1;
    // The pixel edges of the cell where a column's character is drawn.
    const auto left = [&](int column) { return Cells(1, cellOf[std::size_t(column)], 1).left(); };
    const auto right = [&](int column) { return left(column) + edit.CharWidth(); };
    for (int column = 1; column <= count + 1; ++column) {
      SCOPED_TRACE(column);
      test::PressKey(&edit, Qt::Key_Home);
      for (int i = 1; i < column; ++i) test::PressKey(&edit, Qt::Key_Right);
      ASSERT_EQ(edit.CaretX(), column);
      ASSERT_TRUE(edit.CaretShown());
      const int x = edit.CaretRect().left() + 1;      // the bar's two pixels straddle its place
      const int before = column - 1, after = column;  // the characters either side
      if (before >= 1 && after <= count &&
          std::abs(cellOf[std::size_t(before)] - cellOf[std::size_t(after)]) == 1) {
        // Drawn side by side: between them.
        EXPECT_EQ(x, std::max(left(before), left(after)));
      } else {
        // Drawn apart (where the reading direction changes, or at the row's ends): on an edge
        // of one of them.
        std::vector<int> edges;
        for (int c : {before, after})
          if (c >= 1 && c <= count) edges.insert(edges.end(), {left(c), right(c)});
        EXPECT_NE(std::find(edges.begin(), edges.end(), x), edges.end()) << x;
      }
    }
  }
  // A click between two letters puts the caret there and shows it there.
  Show(kGreetingRow);
  const int ain = 19;  // the ain of the left word, and the alef after it
  ASSERT_EQ(cellOf[ain], cellOf[ain + 1] + 1);
  const QRect cell = Cells(1, cellOf[ain], 1);
  test::Mouse(edit.viewport(), QEvent::MouseButtonPress, {cell.left() + 1, cell.center().y()},
              Qt::LeftButton, Qt::LeftButton);
  test::Mouse(edit.viewport(), QEvent::MouseButtonRelease, {cell.left() + 1, cell.center().y()},
              Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(edit.CaretX(), ain + 1);
  EXPECT_EQ(edit.CaretRect().left() + 1, cell.left());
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
