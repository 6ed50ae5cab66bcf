// GDI edge rules of the canvas, probed on an image it painted. Shapes only: text needs a
// QGuiApplication, which this binary does not make (the widget tests cover text).
#include <gtest/gtest.h>

#include "platform/qt/Canvas.h"
#include "platform/qt/Colors.h"

namespace kv {
namespace {

// Every pixel the canvas leaves alone reads back as clWhite.
QImage Blank(int w = 20, int h = 20) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}

// Reads the pixel back as a TColor, so it compares directly with clRed, clBlue and the others.
TColor At(const QImage& image, int x, int y) { return FromQColor(image.pixelColor(x, y)); }

// A system colour resolves to a fixed RGB, a plain RGB value passes unchanged, clNone is fully
// transparent, and an unknown system index such as 99 falls back to black.
TEST(ColorsTest, ResolvesSystemPlainAndNone) {
  EXPECT_EQ(ColorToRGB(clBtnFace), RGB(212, 208, 200));
  EXPECT_EQ(ColorToRGB(clWindow), clWhite);
  EXPECT_EQ(ColorToRGB(0x0080FF), 0x0080FFu);
  EXPECT_EQ(ToQColor(0x0080FF), QColor(0xFF, 0x80, 0x00));  // red in the low byte
  EXPECT_EQ(ToQColor(clNone).alpha(), 0);
  EXPECT_EQ(FromQColor(QColor(1, 2, 3)), RGB(1, 2, 3));
  EXPECT_EQ(GetSysColor(99), clBlack);
}

TEST(CanvasTest, FillRectAndRectangleExcludeRightAndBottomEdge) {
  QImage image = Blank();
  {
    // The canvas lives in its own block, so it is gone before the image is probed.
    TCanvas c(image);
    c.Brush.Color = clRed;
    // Rect(2, 2, 5, 4) covers x 2..4 and y 2..3, so (4,3) is red while (5,3) and (4,4) stay white.
    c.FillRect(Rect(2, 2, 5, 4));
    c.Pen.Color = clBlue;
    c.Brush.Color = clLime;
    c.Rectangle(10, 10, 15, 14);
  }
  EXPECT_EQ(At(image, 2, 2), clRed);
  EXPECT_EQ(At(image, 4, 3), clRed);
  EXPECT_EQ(At(image, 5, 3), clWhite);
  EXPECT_EQ(At(image, 4, 4), clWhite);
  // Outline on 10..14 x 10..13, inside in the brush, nothing at x 15 or y 14.
  EXPECT_EQ(At(image, 10, 10), clBlue);
  EXPECT_EQ(At(image, 14, 13), clBlue);
  EXPECT_EQ(At(image, 12, 12), clLime);
  EXPECT_EQ(At(image, 15, 12), clWhite);
  EXPECT_EQ(At(image, 12, 14), clWhite);
}

TEST(CanvasTest, RectangleWithClearBrushOrPen) {
  QImage image = Blank();
  {
    TCanvas c(image);
    c.Pen.Color = clBlack;
    c.Brush.Style = bsClear;
    // With bsClear the inside keeps the white, and the outline's far corner is (5,5), one short of
    // 6.
    c.Rectangle(0, 0, 6, 6);
    c.Pen.Style = psClear;
    c.Brush.Style = bsSolid;
    c.Brush.Color = clRed;
    c.Rectangle(10, 10, 14, 14);  // one pixel smaller without a pen
  }
  EXPECT_EQ(At(image, 3, 3), clWhite);
  EXPECT_EQ(At(image, 5, 5), clBlack);
  EXPECT_EQ(At(image, 12, 12), clRed);
  // Without a pen the fill covers only x 10..12, so (13,12) stays white.
  EXPECT_EQ(At(image, 13, 12), clWhite);
}

TEST(CanvasTest, LineToExcludesEndPointInEveryDirection) {
  struct Case {
    int x0, y0, x1, y1;
  };
  // The six cases cover both directions of a horizontal line, both of a vertical line, and two
  // diagonals.
  const Case cases[] = {{2, 5, 10, 5}, {10, 5, 2, 5}, {5, 2, 5, 10},
                        {5, 10, 5, 2}, {2, 2, 9, 9},  {9, 2, 2, 9}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.x0 << "," << k.y0 << " -> " << k.x1 << "," << k.y1);
    QImage image = Blank();
    {
      TCanvas c(image);
      c.MoveTo(k.x0, k.y0);
      c.LineTo(k.x1, k.y1);
      EXPECT_EQ(c.PenPos, (TPoint{k.x1, k.y1}));
    }
    EXPECT_EQ(At(image, k.x0, k.y0), clBlack);
    EXPECT_EQ(At(image, k.x1, k.y1), clWhite);
    // sx and sy are each -1, 0 or 1. For 2,2 -> 9,9 both are 1, so (8,8) must be black as the last
    // pixel drawn.
    const int sx = (k.x1 > k.x0) - (k.x1 < k.x0), sy = (k.y1 > k.y0) - (k.y1 < k.y0);
    EXPECT_EQ(At(image, k.x1 - sx, k.y1 - sy), clBlack);
  }
}

TEST(CanvasTest, DottedPenAndClipAndPixels) {
  QImage image = Blank(30, 10);
  {
    TCanvas c(image);
    c.Pen.Style = psDot;
    c.MoveTo(0, 1);
    c.LineTo(12, 1);
    // The clip limits the full-image fill to x 0..3 and y 5..7: (3,7) turns red, while (4,7) and
    // (3,4) stay white.
    c.SetClipRect(Rect(0, 5, 4, 8));
    c.Brush.Color = clRed;
    c.FillRect(Rect(0, 0, 30, 10));
    c.ClearClip();
    c.SetPixel(20, 2, clBlue);
    EXPECT_EQ(c.Pixel(20, 2), clBlue);
    // A point outside the image reads as clNone.
    EXPECT_EQ(c.Pixel(-1, 2), clNone);
  }
  // psDot runs 3 pixels on and 3 off, starting with the line's first pixel.
  const TColor want[12] = {clBlack, clBlack, clBlack, clWhite, clWhite, clWhite,
                           clBlack, clBlack, clBlack, clWhite, clWhite, clWhite};
  for (int x = 0; x < 12; ++x) EXPECT_EQ(At(image, x, 1), want[x]) << x;
  EXPECT_EQ(At(image, 3, 7), clRed);
  EXPECT_EQ(At(image, 4, 7), clWhite);
  EXPECT_EQ(At(image, 3, 4), clWhite);
}

TEST(CanvasTest, XorPenRestoresWhenDrawnTwice) {
  QImage image = Blank();
  {
    TCanvas c(image);
    c.Pen.Mode = pmXor;
    c.Pen.Color = clWhite;
    c.MoveTo(0, 3);
    c.LineTo(10, 3);
    EXPECT_EQ(c.Pixel(4, 3), clBlack);  // white xor white
    c.MoveTo(0, 3);
    c.LineTo(10, 3);
    EXPECT_EQ(c.Pixel(4, 3), clWhite);
    c.Pen.Mode = pmNot;
    // pmNot inverts the white corner to black, whatever the pen colour.
    c.Rectangle(0, 8, 4, 12);
  }
  EXPECT_EQ(At(image, 0, 8), clBlack);
}

TEST(CanvasTest, TransparentDrawKeepsKeyedPixels) {
  QImage skin(2, 1, QImage::Format_RGB32);
  skin.setPixelColor(0, 0, QColor(255, 0, 255));
  skin.setPixelColor(1, 0, QColor(0, 0, 255));
  QImage image = Blank(4, 4);
  {
    TCanvas c(image);
    // The skin's fuchsia pixel is keyed out, so (1,1) keeps the white and (2,1) takes the blue.
    c.Draw(1, 1, skin, clFuchsia);
  }
  EXPECT_EQ(At(image, 1, 1), clWhite);
  EXPECT_EQ(At(image, 2, 1), clBlue);
}

}  // namespace
}  // namespace kv
