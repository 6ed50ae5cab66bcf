// The code window's editor, with the language's highlighter, where Arabic text is drawn in a
// comment (italic), a string and bold text: the caret between two letters stands inside the
// word's ink and moves right to left through it, a click puts the caret where the pointer is,
// a letter typed there goes between the letters either side of the click, and a selected
// word is highlighted over its own ink. Every expected place is measured from the picture of
// the window.
#include <QImage>
#include <QKeyEvent>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>

#include "editor/qt/CodeEditWidget.h"
#include "ide/BasicHightLighter.h"
#include "ide/tests/IdeTestSupport.h"
#include "platform/Cp1256.h"

namespace kv::ide::test {
using namespace kv::editor;

namespace {

std::string Ar(const char* utf8) { return Utf8ToCp1256(utf8); }

// A line of code holding the Arabic words "marhaban bil-alam": the first word (read right to
// left, so drawn at the right) has five letters; Stretch gives the columns of the Arabic text.
struct TArabicLine {
  const char* Name;
  const char* Line;  // UTF-8
  int Word;          // the column of the first word's first letter
  int StretchFirst, StretchLast;
  bool Bold;  // the string attribute made bold, as a learner may set it
};
constexpr int kLetters = 5;
const TArabicLine kLines[] = {
    {"a comment, italic", "// مرحبا بالعالم", 4, 4, 16, false},
    {"a string", "PrintLN(\"مرحبا بالعالم\", 12);", 10, 10, 22, false},
    {"a bold string", "PrintLN(\"مرحبا بالعالم\", 12);", 10, 10, 22, true},
};

class ArabicLayoutTest : public IdeWindowTest {
 protected:
  // Opens the line in the code window, the caret on the empty line below it.
  TCodeEdit* Open(const TArabicLine& line) {
    window_->resize(900, 500);
    window_->show();
    window_->Highlighter()->StringAttri()->SetStyle(line.Bold ? TFontStyles(fsBold) : 0);
    const std::string name = "arabic" + std::to_string(++opened_) + ".kvr";
    EXPECT_TRUE(window_->OpenFile(NewFile(name, Ar(line.Line) + "\r\n\r\n")));
    TCodeEdit* editor = window_->ActiveEditor();
    editor->SetAlwaysShowCaret(true);  // the caret shows wherever the focus is
    editor->SetCaretXY({1, 2});
    QApplication::processEvents();
    return editor;
  }

  // The picture of the editor's text.
  static QImage Picture(TCodeEdit* editor) {
    QImage image(editor->viewport()->size(), QImage::Format_RGB32);
    editor->viewport()->render(&image);
    return image;
  }

  // The pixel columns of row 1 that hold something other than the background (the colour
  // most of the row shows).
  static std::vector<bool> InkColumns(TCodeEdit* editor, const QImage& image) {
    std::map<QRgb, int> count;
    for (int x = editor->GutterWidth() + 2; x < image.width(); ++x)
      ++count[image.pixel(x, editor->LineHeight() / 2)];
    const QRgb background =
        std::max_element(count.begin(), count.end(), [](const auto& a, const auto& b) {
          return a.second < b.second;
        })->first;
    std::vector<bool> ink(std::size_t(image.width()), false);
    for (int y = 0; y < editor->LineHeight(); ++y)
      for (int x = editor->GutterWidth() + 2; x < image.width(); ++x)
        if (image.pixel(x, y) != background) ink[std::size_t(x)] = true;
    return ink;
  }

  // The left edge of a column's cell on row 1.
  static int CellX(TCodeEdit* editor, int column) {
    return editor->GutterWidth() + 2 + (column - editor->LeftChar()) * editor->CharWidth();
  }

  // The window x where the caret of a column of row 1 is drawn, the caret brought there by
  // keys: its bar's two pixels straddle that x.
  static int CaretAt(TCodeEdit* editor, int column) {
    QTest::keyClick(editor, Qt::Key_Up);
    QTest::keyClick(editor, Qt::Key_Home);
    for (int i = 1; i < column; ++i) QTest::keyClick(editor, Qt::Key_Right);
    EXPECT_EQ(editor->CaretXY(), (TPoint{column, 1}));
    EXPECT_TRUE(editor->CaretShown());
    return editor->CaretRect().left() + 1;
  }

  static void Click(TCodeEdit* editor, int x) {
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(x, editor->LineHeight() / 2));
  }

  int opened_ = 0;
};

// The ink of the stretch's two words, found from the picture: the columns of the stretch's
// cells split at their widest gap, the first word on the right.
struct TWords {
  int FirstLeft = INT_MAX, FirstRight = -1;    // the first word's ink, both ends in
  int SecondLeft = INT_MAX, SecondRight = -1;  // the second word's
};
TWords WordsOf(const std::vector<bool>& ink, int from, int to) {
  int gapStart = -1, gapWidth = 0, first = -1, last = -1;
  for (int x = from; x < to; ++x)
    if (ink[std::size_t(x)]) {
      if (first < 0) first = x;
      last = x;
    }
  for (int x = first; x <= last;) {
    int w = 0;
    while (x + w <= last && !ink[std::size_t(x + w)]) ++w;
    if (w > gapWidth) {
      gapWidth = w;
      gapStart = x;
    }
    x += std::max(w, 1);
  }
  TWords words;
  for (int x = first; x <= last; ++x) {
    if (!ink[std::size_t(x)]) continue;
    if (x >= gapStart + gapWidth) {
      words.FirstLeft = std::min(words.FirstLeft, x);
      words.FirstRight = x;
    } else {
      words.SecondLeft = std::min(words.SecondLeft, x);
      words.SecondRight = x;
    }
  }
  return words;
}

TEST_F(ArabicLayoutTest, TheCaretBetweenTwoLettersStandsInTheWordsInkAndAClickPutsItThere) {
  for (const TArabicLine& line : kLines) {
    SCOPED_TRACE(line.Name);
    TCodeEdit* editor = Open(line);
    const std::vector<bool> ink = InkColumns(editor, Picture(editor));
    const TWords words =
        WordsOf(ink, CellX(editor, line.StretchFirst), CellX(editor, line.StretchLast + 1));
    ASSERT_LE(words.FirstLeft, words.FirstRight);
    ASSERT_LE(words.SecondLeft, words.SecondRight);

    // From before the first letter to after the last, the caret moves right to left, and
    // between two letters it stands inside the word's ink.
    std::vector<int> caret(kLetters + 1);
    for (int k = 0; k <= kLetters; ++k) caret[std::size_t(k)] = CaretAt(editor, line.Word + k);
    for (int k = 1; k <= kLetters; ++k) {
      SCOPED_TRACE(k);
      EXPECT_LT(caret[std::size_t(k)], caret[std::size_t(k) - 1]);
      if (k < kLetters) {
        EXPECT_GT(caret[std::size_t(k)], words.FirstLeft);
        EXPECT_LE(caret[std::size_t(k)], words.FirstRight);
      }
    }
    // Before the word and after it the caret stands at the ink's edges, not a letter away.
    EXPECT_LE(std::abs(caret.front() - (words.FirstRight + 1)), 1);
    EXPECT_GT(caret.back(), words.SecondRight);
    EXPECT_LE(caret.back(), words.FirstLeft);

    // A click where the caret of a place is drawn puts the caret at that place.
    for (int k = 0; k <= kLetters; ++k) {
      SCOPED_TRACE(k);
      Click(editor, caret[std::size_t(k)]);
      EXPECT_EQ(editor->CaretXY(), (TPoint{line.Word + k, 1}));
      EXPECT_EQ(editor->CaretRect().left() + 1, caret[std::size_t(k)]);
    }

    // A letter typed after a click between the first two letters goes between them.
    Click(editor, caret[1]);
    QKeyEvent zain(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("ز"));
    QApplication::sendEvent(editor, &zain);
    std::string typed = Ar(line.Line);
    typed.insert(std::size_t(line.Word), Ar("ز"));
    EXPECT_EQ(editor->LineText(1), typed);
    editor->Undo();
    ASSERT_EQ(editor->LineText(1), Ar(line.Line));

    // The word selected is highlighted over its own ink, and over nothing of the other word.
    editor->SelectedColor().SetBackground(clLime);
    editor->SelectedColor().SetForeground(clBlack);
    CaretAt(editor, line.Word);
    for (int k = 0; k < kLetters; ++k) QTest::keyClick(editor, Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_EQ(editor->SelText(), Ar("مرحبا"));
    editor->SetCaretAndSelection({1, 2}, editor->BlockBegin(), editor->BlockEnd());
    const QImage selected = Picture(editor);
    const auto highlighted = [&](int x) {
      for (int y = 0; y < editor->LineHeight(); ++y)
        if (selected.pixel(x, y) == qRgb(0, 255, 0)) return true;
      return false;
    };
    for (int x = words.FirstLeft; x <= words.FirstRight; ++x) EXPECT_TRUE(highlighted(x)) << x;
    for (int x = words.SecondLeft; x <= words.SecondRight; ++x) EXPECT_FALSE(highlighted(x)) << x;
  }
}

TEST_F(ArabicLayoutTest, AClickAnywhereOnTheLinePutsTheCaretWithinHalfALetterOfThePointer) {
  for (const TArabicLine& line : kLines) {
    SCOPED_TRACE(line.Name);
    TCodeEdit* editor = Open(line);
    const int length = int(Ar(line.Line).size());
    // Where the caret of every place of the line stands, and of a few past its end.
    std::vector<int> stops;
    for (int column = 1; column <= length + 3; ++column) stops.push_back(CaretAt(editor, column));
    std::vector<int> sorted = stops;
    std::sort(sorted.begin(), sorted.end());
    // The places cover the line without a hole wider than two cells.
    for (std::size_t i = 1; i < sorted.size(); ++i)
      EXPECT_LE(sorted[i] - sorted[i - 1], 2 * editor->CharWidth()) << sorted[i];
    for (int x = CellX(editor, 1); x < CellX(editor, length + 3); ++x) {
      SCOPED_TRACE(x);
      Click(editor, x);
      const int at = editor->CaretRect().left() + 1;
      // The caret stands at the place nearest to the pointer: within half of the letter (the
      // stretch between two places) that the pointer is over.
      int nearest = INT_MAX;
      for (int s : stops) nearest = std::min(nearest, std::abs(s - x));
      EXPECT_EQ(std::abs(at - x), nearest) << "caret at " << at;
      EXPECT_EQ(at, stops[std::size_t(editor->CaretX() - 1)]);
    }
  }
}

}  // namespace
}  // namespace kv::ide::test
