// Text on the canvas and the font map (these need the QApplication of this binary).
#include <gtest/gtest.h>

#include <QFontInfo>

#include "platform/qt/Canvas.h"
#include "platform/qt/FontMap.h"

namespace kv::widgets {
namespace {

// Checks the mapping of Windows face names to installed families, and TCanvas text drawing on
// QImages: pen advance, opaque cells, DT_ flag measuring, accelerator underlines, turned text and
// per-character cells. At reads one pixel as a TColor. Ink, below, gives the bounding box of every
// pixel unlike the background, or an empty QRect when there is none. Pixels are compared exactly,
// so the expectations depend on the fonts named here being installed.
TColor At(const QImage& image, int x, int y) { return FromQColor(image.pixelColor(x, y)); }

QRect Ink(const QImage& image, TColor background) {
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (At(image, x, y) != background) box |= QRect(x, y, 1, 1);
  return box;
}

TEST(FontMapTest, WindowsNamesMapToInstalledFamilies) {
  EXPECT_EQ(MapFontFamilies("Courier New").front(), "Liberation Mono");
  // Lookup ignores case, and an unknown name falls back to Liberation Sans.
  EXPECT_EQ(MapFontFamilies("courier new").front(), "Liberation Mono");
  EXPECT_EQ(MapFontFamilies("Terminal").front(), "DejaVu Sans Mono");
  EXPECT_EQ(MapFontFamilies("Tahoma").front(), "Liberation Sans");
  EXPECT_TRUE(MapFontFamilies("Tahoma").contains("Noto Sans Arabic"));
  EXPECT_EQ(MapFontFamilies("No Such Face").front(), "Liberation Sans");
  TFont f;
  f.Name = "Courier New";
  EXPECT_EQ(f.Size(), 8);
  const QFont q = ToQFont(f);
  // The default size 8 at 96 dpi is 10.67 pixels, which rounds to a pixel size of 11.
  EXPECT_EQ(q.pixelSize(), 11);
  EXPECT_EQ(QFontInfo(q).family(), "Liberation Mono");
  EXPECT_TRUE(QFontInfo(q).fixedPitch());
  f.SetSize(10);
  // Size 10 gives 13.33 pixels, stored as a negative Height (-13), the GDI form for an em height
  // without internal leading.
  EXPECT_EQ(f.Height, -13);
  f.Style = fsBold | fsUnderline;
  EXPECT_TRUE(ToQFont(f).bold());
  EXPECT_TRUE(ToQFont(f).underline());
  // A positive Height counts the whole cell, leading included, so the em comes out smaller.
  f.Height = 16;  // a cell height: the em is smaller
  EXPECT_LT(ToQFont(f).pixelSize(), 16);
}

TEST(CanvasTextTest, TextOutFillsTheCellAndAdvancesPenPos) {
  QImage image(120, 40, QImage::Format_RGB32);
  image.fill(Qt::white);
  int width = 0, height = 0;
  {
    // The canvas lives in an inner block, so the pixels are read only after it is gone.
    TCanvas c(image);
    c.Font.Name = "Tahoma";
    c.Font.Color = clBlack;
    c.Brush.Color = clYellow;
    width = c.TextWidth("Hello");
    height = c.TextHeight("Hello");
    c.TextOut(10, 5, "Hello");
    EXPECT_EQ(c.PenPos.X, 10 + width);
  }
  // The opaque yellow brush covers exactly the width × height cell from (10,5): the checks test
  // its corners and the first white pixels just outside it.
  EXPECT_EQ(At(image, 10, 5), clYellow);
  EXPECT_EQ(At(image, 9, 5), clWhite);
  EXPECT_EQ(At(image, 10 + width - 1, 5 + height - 1), clYellow);
  EXPECT_EQ(At(image, 10 + width, 5), clWhite);
  EXPECT_EQ(At(image, 10, 5 + height), clWhite);
}

TEST(CanvasTextTest, DrawTextMeasuresAndHidesPrefixes) {
  QImage image(200, 100, QImage::Format_RGB32);
  TCanvas c(image);
  c.Font.Name = "Tahoma";
  TRect r = Rect(5, 5, 5, 5);
  // DT_CALCRECT grows an empty rectangle to fit the text. The & prefix is hidden, so the width is
  // that of "File"; with DT_NOPREFIX the ampersand is measured too.
  c.DrawText("&File", r, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(r.Width(), c.TextWidth("File"));
  r = Rect(5, 5, 5, 5);
  c.DrawText("&File", r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_EQ(r.Width(), c.TextWidth("&File"));
  r = Rect(0, 0, 60, 0);
  // Word breaking within 60 pixels keeps the width within bounds and needs at least three lines.
  c.DrawText("one two three four five six", r, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_LE(r.Width(), 60);
  EXPECT_GE(r.Height(), 3 * c.TextHeight("x"));
}

TEST(CanvasTextTest, DrawTextKeepsTheBaseFontsBaselineAndUnderlinesTheAccelerator) {
  auto draw = [](const QString& text) {
    QImage image(160, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    TCanvas c(image);
    c.Font.Name = "Tahoma";
    c.Font.Color = clBlack;
    c.Brush.Style = bsClear;
    TRect r = Rect(4, 4, 150, 36);
    c.DrawText(text, r, DT_SINGLELINE);
    return std::make_pair(image, c.TextHeight("x"));
  };
  // Arabic letters come from a fallback face; they stay in the line's cell.
  const auto [arabic, height] = draw(QString::fromUtf8("برنامج.kvr"));
  const QRect ink = Ink(arabic, clWhite);
  // The fallback Arabic glyphs may reach 2 pixels above the cell's top and 1 below its bottom, no
  // more.
  EXPECT_GE(ink.top(), 4 - 2);
  EXPECT_LE(ink.bottom(), 4 + height + 1);
  const QRect plain = Ink(draw("File").first, clWhite);
  const QRect accel = Ink(draw("&File").first, clWhite);
  EXPECT_EQ(accel.left(), plain.left());
  EXPECT_GT(accel.bottom(), plain.bottom());  // the underline under F
}

TEST(CanvasTextTest, AnAccessKeyAfterATabIsUnderlinedUnderItsOwnLetter) {
  auto draw = [](const QString& text) {
    QImage image(200, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    TCanvas c(image);
    c.Font.Name = "Tahoma";
    c.Font.Color = clBlack;
    TRect r = Rect(4, 4, 196, 26);
    c.DrawText(text, r, DT_SINGLELINE | DT_EXPANDTABS);
    return image;
  };
  const QImage plain = draw("a\tW"), accel = draw("a\t&W");
  QImage scratch(1, 1, QImage::Format_RGB32);
  TCanvas c(scratch);
  c.Font.Name = "Tahoma";
  // The W is expected where "a" plus eight spaces ends, so the tab stop is taken as that width.
  const int from = 4 + c.TextWidth("a" + QString(8, u' ')), to = from + c.TextWidth("W");
  // The underline is all the access key adds, and it lies under the W.
  QRect underline;
  // Only pixels that differ between the two drawings count, so the box holds the underline alone.
  for (int y = 0; y < plain.height(); ++y)
    for (int x = 0; x < plain.width(); ++x)
      if (plain.pixel(x, y) != accel.pixel(x, y)) underline |= QRect(x, y, 1, 1);
  ASSERT_FALSE(underline.isEmpty());
  EXPECT_EQ(underline.left(), from);
  EXPECT_EQ(underline.right(), to - 1);
}

TEST(CanvasTextTest, TurnedTextOutMovesPenPosPastTheText) {
  QImage image(60, 60, QImage::Format_RGB32);
  image.fill(Qt::white);
  TCanvas c(image);
  c.Font.Name = "Tahoma";
  c.Brush.Style = bsClear;
  c.PenPos = {0, 7};
  // -900 tenths of a degree turns the text by -90 degrees. PenPos still advances along x by the
  // text width and keeps its earlier y of 7, not the 5 passed to TextOut.
  c.Font.Orientation = -900;
  c.TextOut(40, 5, "abc");
  EXPECT_EQ(c.PenPos, (TPoint{40 + c.TextWidth("abc"), 7}));
}

TEST(CanvasTextTest, ExtTextOutPutsEachCharacterInItsCell) {
  QImage image(100, 30, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    TCanvas c(image);
    c.Font.Name = "Courier New";
    c.Font.Color = clBlack;
    c.Brush.Color = clSilver;
    // Each of the three characters gets a 20-pixel cell, at 0, 20 and 40. ETO_CLIPPED to the
    // 60-pixel rectangle leaves x = 60 white.
    const int dx[3] = {20, 20, 20};
    const TRect cell = Rect(0, 0, 60, 20);
    c.ExtTextOut(0, 2, ETO_OPAQUE | ETO_CLIPPED, &cell, "lll", dx);
  }
  EXPECT_EQ(At(image, 60, 5), clWhite);
  for (int k = 0; k < 3; ++k) {
    QImage slot = image.copy(20 * k, 0, 20, 20);
    const QRect ink = Ink(slot, clSilver);
    SCOPED_TRACE(k);
    EXPECT_FALSE(ink.isEmpty());
    // Ink ending before x 12 in every 20-pixel slot shows each glyph starts its own cell and is
    // not spread out or centred.
    EXPECT_LT(ink.right(), 12);  // the glyph sits at the start of its own cell
  }
}

}  // namespace
}  // namespace kv::widgets
