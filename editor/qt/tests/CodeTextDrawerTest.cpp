// The text drawer on real fonts: cells from the measured font, shared font records, character
// spacing, and Arabic text shaped in reading order inside its cells.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <climits>
#include <iterator>
#include <string>
#include <vector>

#include "editor/CodeTextDrawer.h"
#include "platform/Cp1256.h"
#include "platform/qt/Canvas.h"
#include "platform/qt/QtDrawSurface.h"
#include "platform/qt/QtText.h"

namespace kv::editor {
namespace {

// Fonts need a GUI application; the test binary may already have one.
class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (QGuiApplication::instance() == nullptr) {
      static int argc = 1;
      static char name[] = "kv_editor_qt_tests";
      static char* argv[] = {name, nullptr};
      app_ = std::make_unique<QGuiApplication>(argc, argv);
    }
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QGuiApplication> app_;
};
[[maybe_unused]] ::testing::Environment* const kGui =
    ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

const TFontSystem& kFonts = TQtFontSystem::Instance();

TFont EditorFont(TFontStyles style = 0) {
  TFont font;
  font.Name = "Courier New";
  font.Height = -13;
  font.Style = style;
  font.Color = clBlack;
  return font;
}

QImage White(int w = 260, int h = 30) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}

int Ink(const QImage& image, int x0 = 0, int x1 = INT_MAX) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = std::max(0, x0); x < std::min(image.width(), x1); ++x)
      if (qGray(image.pixel(x, y)) < 160) ++count;
  return count;
}

// Columns holding dark pixels.
std::vector<bool> InkColumns(const QImage& image) {
  std::vector<bool> columns(size_t(image.width()), false);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 160) columns[size_t(x)] = true;
  return columns;
}

// Draws Text through a drawer in cells starting at (x, y).
QImage DrawRun(TTextDrawer& drawer, std::string_view text, int x = 4, int y = 4) {
  QImage image = White();
  {
    TQtDrawSurface surface(image);
    drawer.BeginDrawing(&surface);
    drawer.SetForeColor(clBlack);
    drawer.SetBackColor(clWhite);
    TRect all = Rect(0, 0, image.width(), image.height());
    drawer.ExtTextOut(x, y, ETO_OPAQUE, &all, text, int(text.size()));
    drawer.EndDrawing();
  }
  return image;
}

// The same characters drawn one by one at their own cells with the canvas's plain text output.
QImage DrawOneByOne(const TFont& font, std::string_view text, int cell, int x = 4, int y = 4) {
  QImage image = White();
  TCanvas canvas(image);
  canvas.Font = font;
  canvas.Font.Color = clBlack;
  canvas.Brush.Style = bsClear;
  for (size_t i = 0; i < text.size(); ++i)
    canvas.TextOut(x + int(i) * cell, y, ToQString(text.substr(i, 1)));
  return image;
}

TEST(CodeTextDrawerTest, CellsComeFromTheMeasuredFont) {
  TFontsInfoManager manager;
  TFont font = EditorFont();
  TTextDrawer drawer(manager, kFonts, 0, &font);
  const QFontMetrics metrics(ToQFont(font));
  EXPECT_EQ(drawer.GetCharWidth(), metrics.horizontalAdvance(QChar(u'M')));
  EXPECT_EQ(drawer.GetCharHeight(), metrics.height());
  EXPECT_GT(drawer.GetCharWidth(), 0);
  // The font map gives a monospaced family: narrow and wide letters share the cell.
  EXPECT_EQ(metrics.horizontalAdvance(QChar(u'i')), drawer.GetCharWidth());
}

TEST(CodeTextDrawerTest, EveryCharacterLandsInItsCell) {
  TFontsInfoManager manager;
  TFont font = EditorFont();
  TTextDrawer drawer(manager, kFonts, 0, &font);
  const std::string text = "MiW.,x_{}";
  QImage drawn = DrawRun(drawer, text);
  EXPECT_GT(Ink(drawn), 0);
  EXPECT_EQ(drawn, DrawOneByOne(font, text, drawer.GetCharWidth()));
}

TEST(CodeTextDrawerTest, StyleVariantsShareTheCell) {
  TFontsInfoManager manager;
  TFont font = EditorFont();
  TTextDrawer drawer(manager, kFonts, 0, &font);
  const int cell = drawer.GetCharWidth();
  const QImage regular = DrawRun(drawer, "MMMM");
  const int baseline = 4 + QFontMetrics(ToQFont(font)).ascent();
  struct Case {
    TFontStyles style;
    const char* name;
  };
  for (const Case c :
       {Case{fsBold, "bold"}, Case{fsItalic, "italic"}, Case{fsUnderline, "underline"},
        Case{fsStrikeOut, "strike-out"}, Case{fsBold | fsItalic | fsUnderline, "all"}}) {
    SCOPED_TRACE(c.name);
    drawer.SetStyle(c.style);
    ASSERT_NE(drawer.FontStock().FontHandle(), nullptr);
    const QFont handle = QtFontOf(*drawer.FontStock().FontHandle());
    EXPECT_EQ(handle.bold(), (c.style & fsBold) != 0);
    EXPECT_EQ(handle.italic(), (c.style & fsItalic) != 0);
    EXPECT_EQ(handle.underline(), (c.style & fsUnderline) != 0);
    EXPECT_EQ(handle.strikeOut(), (c.style & fsStrikeOut) != 0);
    EXPECT_EQ(drawer.FontStock().GetCharAdvance(), cell);
    EXPECT_EQ(drawer.GetCharWidth(), cell);

    const QImage styled = DrawRun(drawer, "MMMM");
    EXPECT_NE(styled, regular);
    if (!(c.style & (fsUnderline | fsStrikeOut))) {
      EXPECT_EQ(styled, DrawOneByOne(drawer.FontStock().CurrentFont(), "MMMM", cell));
    }
    if (c.style & fsBold) {
      EXPECT_GT(Ink(styled), Ink(regular));
    }
    // Underline and strike-out add a line across the run, below and above the baseline.
    auto fullRow = [&](const QImage& image, int from, int to) {
      for (int y = from; y < to; ++y) {
        int dark = 0;
        for (int x = 4; x < 4 + 4 * cell; ++x) dark += qGray(image.pixel(x, y)) < 160;
        if (dark == 4 * cell) return true;  // unbroken through every cell
      }
      return false;
    };
    const QFontMetrics m(handle);
    if (c.style & fsUnderline) {
      EXPECT_TRUE(fullRow(styled, baseline, 4 + m.height()));
      EXPECT_FALSE(fullRow(regular, baseline, 4 + m.height()));
    }
    if (c.style & fsStrikeOut) {
      EXPECT_TRUE(fullRow(styled, baseline - m.ascent() / 2 - 2, baseline));
    }
  }
}

TEST(CodeTextDrawerTest, EqualFontsShareOneRecord) {
  TFontsInfoManager manager;
  const int before = manager.Count();
  TFont a = EditorFont();
  TFont b = EditorFont(fsItalic | fsUnderline);  // variants of the same record
  b.Color = clRed;                               // colour is not part of the font
  TFont other = EditorFont();
  other.Height = -16;
  auto first = std::make_unique<TTextDrawer>(manager, kFonts, 0, &a);
  auto second = std::make_unique<TTextDrawer>(manager, kFonts, 0, &b);
  TTextDrawer third(manager, kFonts, 0, &other);
  const TCodeSharedFontsInfo* shared = first->FontStock().FontsInfo();
  EXPECT_EQ(shared, second->FontStock().FontsInfo());
  EXPECT_NE(shared, third.FontStock().FontsInfo());
  EXPECT_EQ(shared->RefCount, 2);
  EXPECT_EQ(manager.Count(), before + 2);
  // The variant made by one drawer is reused by the other.
  first->SetStyle(fsBold);
  const TSurfaceFont* bold = first->FontStock().FontHandle();
  second->SetStyle(fsBold);
  EXPECT_EQ(second->FontStock().FontHandle(), bold);
  first.reset();
  EXPECT_EQ(shared->RefCount, 1);
  EXPECT_EQ(manager.Count(), before + 2);
  second.reset();
  EXPECT_EQ(manager.Count(), before + 1);
}

TEST(CodeTextDrawerTest, LockedRecordsAndHandles) {
  TFontsInfoManager manager;
  TFont font = EditorFont();
  font.Height = -21;
  TCodeSharedFontsInfo* info = manager.GetFontsInfo(kFonts, font);
  manager.LockFontsInfo(info);
  EXPECT_THROW(manager.ReleaseFontsInfo(info), ETextDrawerAssertion);
  manager.UnlockFontsInfo(info);
  manager.ReleaseFontsInfo(info);

  // An idle drawer gives its handles up; the next run makes them again.
  TTextDrawer drawer(manager, kFonts, 0, &font);
  TCodeSharedFontsInfo* record = const_cast<TCodeSharedFontsInfo*>(drawer.FontStock().FontsInfo());
  EXPECT_EQ(record->LockCount, 1);
  const QImage before = DrawRun(drawer, "Ab");
  drawer.ReleaseTemporaryResources();
  EXPECT_EQ(record->LockCount, 0);
  EXPECT_EQ(record->FontsData[0].Handle, nullptr);
  EXPECT_EQ(DrawRun(drawer, "Ab"), before);
  EXPECT_EQ(record->LockCount, 1);
}

TEST(CodeTextDrawerTest, RunsOfAnyLengthKeepEveryCharacterInItsCell) {
  TFontsInfoManager manager;
  // Runs longer than any drawn before, a length past the text, a spacing change while drawing
  // and a new base font: each run's characters stand where drawing each alone at its cell puts
  // them.
  TFont font = EditorFont();
  TTextDrawer drawer(manager, kFonts, 0, &font);
  std::string text;
  while (text.size() < 200) text += "MiW.,x_{}";
  TFont larger = EditorFont();
  larger.Height = -20;
  struct Row {
    int textLength;
    int length;  // as asked of the drawer
    int extra;   // character spacing
    const TFont* base;
  };
  const Row rows[] = {{10, 10, 0, &font},    {100, 100, 0, &font}, {129, 129, 0, &font},
                      {120, 5000, 0, &font}, {200, 200, 0, &font}, {129, 129, 3, &font},
                      {129, 129, 0, &larger}};
  constexpr int kRowHeight = 30;
  const int height = kRowHeight * int(std::size(rows));
  QImage drawn(2600, height, QImage::Format_RGB32);
  drawn.fill(Qt::white);
  QImage want = drawn;
  std::vector<int> cells;
  {
    TQtDrawSurface surface(drawn);
    drawer.BeginDrawing(&surface);
    drawer.SetForeColor(clBlack);
    drawer.SetBackColor(clWhite);
    for (size_t r = 0; r < std::size(rows); ++r) {
      const Row& row = rows[r];
      if (row.base != &font) drawer.SetBaseFont(row.base);
      drawer.SetCharExtra(row.extra);
      cells.push_back(drawer.GetCharWidth());
      drawer.ExtTextOut(4, 4 + kRowHeight * int(r), 0, nullptr,
                        std::string_view(text).substr(0, size_t(row.textLength)), row.length);
    }
    drawer.EndDrawing();
  }
  EXPECT_EQ(cells[5], cells[0] + 3);
  EXPECT_GT(cells[6], cells[0]);
  TCanvas canvas(want);
  canvas.Brush.Style = bsClear;
  for (size_t r = 0; r < std::size(rows); ++r) {
    canvas.Font = *rows[r].base;
    canvas.Font.Color = clBlack;
    for (int i = 0; i < rows[r].textLength; ++i)
      canvas.TextOut(4 + i * cells[r], 4 + kRowHeight * int(r),
                     ToQString(text.substr(size_t(i), 1)));
  }
  EXPECT_GT(Ink(drawn), 0);
  EXPECT_EQ(drawn, want);
}

TEST(CodeTextDrawerTest, CharacterExtraWidensTheCells) {
  TFontsInfoManager manager;
  TFont font = EditorFont();
  TTextDrawer drawer(manager, kFonts, 0, &font);
  drawer.SetCharExtra(4);
  const std::string text = "MiM";
  EXPECT_EQ(DrawRun(drawer, text), DrawOneByOne(font, text, drawer.GetCharWidth()));
}

TEST(CodeTextDrawerTest, NestedDrawingCountsAndColoursApplyAtOnce) {
  TFontsInfoManager manager;
  TFont font = EditorFont();
  TTextDrawer drawer(manager, kFonts, fsBold, &font);
  QImage image = White();
  QImage other = White();
  const int cell = drawer.GetCharWidth();
  {
    TQtDrawSurface surface(image);
    TQtDrawSurface second(other);
    drawer.SetForeColor(clWindowText);
    drawer.SetBackColor(clWindow);
    drawer.BeginDrawing(&surface);
    drawer.BeginDrawing(&surface);
    EXPECT_EQ(drawer.DrawingCount(), 2);
    EXPECT_THROW(drawer.BeginDrawing(&second), ETextDrawerAssertion);
    // System colours are resolved; a colour set while drawing applies to the next output.
    drawer.ExtTextOut(0, 0, 0, nullptr, "M", 1);
    drawer.EndDrawing();
    drawer.SetForeColor(clRed);
    drawer.ExtTextOut(2 * cell, 0, 0, nullptr, "M", 1);
    drawer.EndDrawing();
    EXPECT_THROW(drawer.EndDrawing(), ETextDrawerAssertion);
    EXPECT_THROW(drawer.BeginDrawing(nullptr), ETextDrawerAssertion);
    EXPECT_THROW(drawer.ExtTextOut(0, 0, 0, nullptr, "x", 1), ETextDrawerAssertion);
  }
  // The ink of the cells from x0 to x1: some, and every dark pixel of it as Is says.
  const auto inkIs = [&](int x0, int x1, auto is) {
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = x0; x < x1; ++x)
        if (const QRgb c = image.pixel(x, y); qGray(c) < 100) {
          ++dark;
          if (!is(c)) return false;
        }
    return dark > 0;
  };
  EXPECT_TRUE(inkIs(0, cell, [](QRgb c) { return qRed(c) == qGreen(c) && qRed(c) == qBlue(c); }));
  EXPECT_TRUE(inkIs(2 * cell, 3 * cell,
                    [](QRgb c) { return qRed(c) > 2 * std::max(qGreen(c), qBlue(c)); }));
  EXPECT_EQ(other, White());  // the refused surface was never drawn on
}

TEST(CodeTextDrawerTest, MissingBaseFontIsRefused) {
  TFontsInfoManager manager;
  // A drawer made without a font fails in the making of its font stock.
  for (bool wholeDrawer : {true, false}) {
    SCOPED_TRACE(wholeDrawer ? "drawer" : "stock");
    try {
      if (wholeDrawer)
        TTextDrawer drawer(manager, kFonts, 0, nullptr);
      else
        TFontStock stock(manager, kFonts, nullptr);
      FAIL() << "no exception";
    } catch (const EFontStockException& e) {
      EXPECT_STREQ(e.what(), "SetBaseFont: 'Value' must be specified.");
    }
  }
  TFont font = EditorFont();
  TTextDrawer drawer(manager, kFonts, 0, &font);
  EXPECT_THROW(drawer.SetBaseFont(nullptr), ETextDrawerException);
  EXPECT_THROW(drawer.FontStock().SetStyle(17), ETextDrawerAssertion);
}

TEST(CodeTextDrawerTest, ArabicStretchIsShapedInReadingOrderWithinItsCells) {
  TFontsInfoManager manager;
  TFont font = EditorFont();
  TTextDrawer drawer(manager, kFonts, 0, &font);
  const int cell = drawer.GetCharWidth();
  // One short word, a blank, one long joined word: read right to left, the short word stands
  // at the right end of the stretch and the long one at its left.
  const std::string text = "x='" + Utf8ToCp1256("ب بببببب") + "';";
  ASSERT_EQ(text.size(), 13u);
  const QImage drawn = DrawRun(drawer, text, 4, 4);
  const int first = 4 + 3 * cell, last = 4 + 11 * cell;  // cells 3..10

  // Outside the stretch every character is where it is drawn alone.
  const QImage alone = DrawOneByOne(font, text.substr(0, 3), cell);
  EXPECT_EQ(drawn.copy(0, 0, first, drawn.height()), alone.copy(0, 0, first, drawn.height()));
  // The Arabic ink stays inside its cells.
  std::vector<bool> columns = InkColumns(drawn.copy(first, 0, last - first, drawn.height()));
  ASSERT_GT(Ink(drawn, first, last), 0);
  EXPECT_EQ(Ink(drawn, first, last) + Ink(drawn, 0, first) + Ink(drawn, last), Ink(drawn));

  // Split the ink at its widest inner gap (the blank between the words).
  int inkStart = -1, inkEnd = -1;
  for (int x = 0; x < int(columns.size()); ++x)
    if (columns[size_t(x)]) {
      if (inkStart < 0) inkStart = x;
      inkEnd = x;
    }
  int gapStart = -1, gapWidth = 0;
  for (int x = inkStart; x <= inkEnd;) {
    if (columns[size_t(x)]) {
      ++x;
      continue;
    }
    int w = 0;
    while (x + w <= inkEnd && !columns[size_t(x + w)]) ++w;
    if (w > gapWidth) {
      gapWidth = w;
      gapStart = x;
    }
    x += w;
  }
  ASSERT_GT(gapWidth, 0);
  const int leftWord = gapStart - inkStart, rightWord = inkEnd - (gapStart + gapWidth) + 1;
  EXPECT_GT(leftWord, 2 * rightWord) << "the long word must come first from the left";
}

TEST(CodeTextDrawerTest, AStretchsInkFillsItsCellsInEveryStyle) {
  // Italic letters fall back to a face much narrower than the cells: the stretch is widened
  // so that its ink still runs from its first cell to its last, where the caret stands before
  // and after it.
  const std::string text = "x='" + Utf8ToCp1256("مرحبا بالعالم") + "';";
  const int first = 3, end = 16;  // the stretch's cells
  for (TFontStyles style : {TFontStyles(0), TFontStyles(fsBold), TFontStyles(fsItalic)}) {
    SCOPED_TRACE(int(style));
    TFontsInfoManager manager;
    TFont font = EditorFont();
    TTextDrawer drawer(manager, kFonts, 0, &font);
    drawer.SetStyle(style);
    const int cell = drawer.GetCharWidth();
    const QImage drawn = DrawRun(drawer, text, 4, 4);
    int left = INT_MAX, right = -1;
    for (int x = 4 + first * cell; x < 4 + end * cell; ++x)
      for (int y = 0; y < drawn.height(); ++y)
        if (qGray(drawn.pixel(x, y)) < 250) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
    EXPECT_LE(left - (4 + first * cell), 1);
    EXPECT_LE(4 + end * cell - 1 - right, 1);
  }
}

TEST(CodeTextDrawerTest, TextOutPlacesCharactersAtTheirOwnAdvances) {
  TFontsInfoManager manager;
  TFont font = EditorFont();
  TTextDrawer drawer(manager, kFonts, 0, &font);
  QImage image = White();
  {
    TQtDrawSurface surface(image);
    drawer.BeginDrawing(&surface);
    drawer.SetForeColor(clBlack);
    drawer.SetBackColor(clWhite);
    drawer.TextOut(4, 4, "Mix", 3);
    drawer.EndDrawing();
  }
  EXPECT_EQ(image, DrawOneByOne(font, "Mix", drawer.GetCharWidth()));
}

// Draws Text in cells from (X, Y) clipped to Clip, on a picture three rows high.
QImage DrawClipped(TTextDrawer& drawer, std::string_view text, const TRect& clip, int x, int y) {
  QImage image = White(8 * drawer.GetCharWidth(), 3 * drawer.GetCharHeight());
  TQtDrawSurface surface(image);
  drawer.BeginDrawing(&surface);
  drawer.SetForeColor(clBlack);
  drawer.SetBackColor(clWhite);
  drawer.ExtTextOut(x, y, ETO_CLIPPED, &clip, text, int(text.size()));
  drawer.EndDrawing();
  return image;
}

TEST(CodeTextDrawerTest, EveryCharacterOfTheCodePageShowsWholeInsideItsCellAndRow) {
  TFontsInfoManager manager;
  TFont font = EditorFont();
  TTextDrawer drawer(manager, kFonts, 0, &font);
  const int cell = drawer.GetCharWidth(), height = drawer.GetCharHeight();
  const TRect row = Rect(0, height, 8 * cell, 2 * height);
  const TRect everywhere = Rect(0, 0, 8 * cell, 3 * height);
  // Drawn alone between blanks, in the middle row: nothing of it may lie outside its own cell
  // and row, so that clipping each row to itself cuts nothing away.
  for (int code = 0x21; code <= 0xFF; ++code) {
    const std::string text = std::string("  ") + char(code) + "  ";
    SCOPED_TRACE(testing::Message() << std::hex << code);
    const QImage free = DrawClipped(drawer, text, everywhere, cell, height);
    const QImage clipped = DrawClipped(drawer, text, row, cell, height);
    const int inCell = Ink(free.copy(3 * cell, height, cell, height));
    EXPECT_EQ(Ink(free), inCell);
    EXPECT_EQ(Ink(clipped), inCell);
    // Only invisible characters draw nothing: delete, the joiners, the no-break space, the
    // soft hyphen and the two direction marks.
    const bool invisible = code == 0x7F || code == 0x9D || code == 0x9E || code == 0xA0 ||
                           code == 0xAD || code == 0xFD || code == 0xFE;
    EXPECT_EQ(inCell == 0, invisible);
  }
}

TEST(CodeTextDrawerTest, TanweenRidesOnItsAlefAtTheEndOfAWord) {
  TFontsInfoManager manager;
  TFont font = EditorFont();
  TTextDrawer drawer(manager, kFonts, 0, &font);
  const int cell = drawer.GetCharWidth(), height = drawer.GetCharHeight();
  // "shukran" ends in alef with fathatan: read right to left, the alef is the word's leftmost
  // letter, and its mark must stand over it, not in a cell of its own after the word.
  const std::string word = Utf8ToCp1256("شكراً");
  ASSERT_EQ(word.size(), 5u);
  const TRect everywhere = Rect(0, 0, 8 * cell, 3 * height);
  const QImage drawn = DrawClipped(drawer, word, everywhere, cell, height);
  int top = -1, left = INT_MAX, right = -1;
  for (int y = 0; y < drawn.height() && top < 0; ++y)
    for (int x = 0; x < drawn.width(); ++x)
      if (qGray(drawn.pixel(x, y)) < 160) top = y;
  for (int x = 0; x < drawn.width(); ++x)
    for (int y = 0; y < drawn.height(); ++y)
      if (qGray(drawn.pixel(x, y)) < 160) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  ASSERT_GE(top, 0);
  int markLeft = INT_MAX, markRight = -1;
  for (int x = 0; x < drawn.width(); ++x)
    if (qGray(drawn.pixel(x, top)) < 160) {
      markLeft = std::min(markLeft, x);
      markRight = std::max(markRight, x);
    }
  EXPECT_LT(markRight, left + (right - left) / 3) << "the highest ink is the alef's mark";
  EXPECT_GE(markLeft, cell);
}

// Characters placed one by one must each come out exactly as the same character laid out alone
// at its place: every character of the code page (invisible ones stay invisible), a character
// the face lacks (another font stands in for it) and a lone surrogate, at uneven places, in
// plain, bold and italic.
TEST(CodeTextDrawerTest, PlacedCharactersLookAsEachLaidOutAlone) {
  std::u16string chars;
  for (int code = 0x20; code <= 0xFF; ++code)
    chars += char16_t(Cp1256ToUnicode(std::uint8_t(code)));
  chars += u"\u2603";
  chars += char16_t(0xD800);
  for (TFontStyles style : {TFontStyles(0), TFontStyles(fsBold), TFontStyles(fsItalic)}) {
    SCOPED_TRACE(int(style));
    const std::unique_ptr<TSurfaceFont> font = kFonts.MakeFont(EditorFont(style));
    const int baseline = 4 + font->Metrics().Ascent;
    std::vector<TPlacedChar> placed;
    for (size_t i = 0; i < chars.size(); ++i)
      placed.push_back({3 + int(i) * 13 + int(i % 3), chars[i]});
    QImage ours = White(int(chars.size()) * 14 + 20), alone = White(int(chars.size()) * 14 + 20);
    {
      TQtDrawSurface surface(ours);
      surface.DrawChars(*font, clMaroon, baseline, placed);
      surface.DrawChars(*font, clNone, baseline + 5, placed);  // draws nothing
    }
    {
      QPainter painter(&alone);
      painter.setFont(QtFontOf(*font));
      painter.setPen(QColor(0x80, 0, 0));
      for (const TPlacedChar& c : placed)
        painter.drawText(QPoint(c.X, baseline), QString(QChar(c.Char)));
    }
    EXPECT_GT(Ink(ours), 0);
    EXPECT_TRUE(ours == alone);
  }
}

}  // namespace
}  // namespace kv::editor
