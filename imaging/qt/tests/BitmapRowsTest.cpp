// The picture layer's bitmap rows: each pixel format's layout, its palette, and the rows and the
// drawn image following each other.
#include <gtest/gtest.h>

#include <QImage>
#include <cstring>

#include "platform/qt/Bitmap.h"

namespace kv {
namespace {

TEST(BitmapRows, EachFormatsLayoutShowsInTheImage) {
  struct Row {
    TPixelFormat format;
    int lineSize;  // for 3 pixels
    std::vector<uint8_t> bytes;
    QRgb first, second;
  } rows[] = {
      {pf1bit, 4, {0x40}, qRgb(0, 0, 0), qRgb(255, 255, 255)},
      {pf4bit, 4, {0x9C}, qRgb(255, 0, 0), qRgb(0, 0, 255)},
      {pf8bit, 4, {215, 216}, qRgb(255, 255, 255), qRgb(6, 6, 6)},
      {pf15bit, 8, {0x00, 0x7C, 0x1F, 0x00}, qRgb(255, 0, 0), qRgb(0, 0, 255)},
      {pf16bit, 8, {0xE0, 0x07, 0x00, 0xF8}, qRgb(0, 255, 0), qRgb(255, 0, 0)},
      {pf24bit, 12, {1, 2, 3, 4, 5, 6}, qRgb(3, 2, 1), qRgb(6, 5, 4)},
      {pf32bit, 12, {1, 2, 3, 4, 5, 6, 7, 8}, qRgba(3, 2, 1, 4), qRgba(7, 6, 5, 8)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(int(r.format));
    TBitmap b;
    b.SetPixelFormat(r.format);
    b.SetSize(3, 2);
    EXPECT_EQ(b.ScanLineSize(), r.lineSize);
    std::memcpy(b.ScanLine(1), r.bytes.data(), r.bytes.size());
    EXPECT_EQ(b.Image().pixel(0, 1), r.first);
    EXPECT_EQ(b.Image().pixel(1, 1), r.second);
    // The other row stays black (index 0 of every default palette).
    EXPECT_EQ(b.Image().pixel(0, 0) & 0xFFFFFFu, 0u);
    EXPECT_THROW(b.ScanLine(2), EInvalidGraphic);
  }
}

TEST(BitmapRows, DrawingReachesIndexedRowsThroughTheNearestEntry) {
  TBitmap b;
  b.SetPixelFormat(pf8bit);
  b.SetSize(4, 4);
  b.Canvas()->Brush.Color = TColor(0x0000F0);  // red 240: nearest cube red is 255 (index 180)
  b.Canvas()->FillRect({0, 0, 2, 4});
  EXPECT_EQ(b.ScanLine(3)[0], 180);
  EXPECT_EQ(b.ScanLine(3)[2], 0);
  // The image shows the colour the row keeps, not the one drawn.
  EXPECT_EQ(b.Image().pixel(1, 1), qRgb(255, 0, 0));

  // Rows written, then drawn over: the drawing starts from what the rows hold.
  b.ScanLine(0)[3] = 215;
  b.Canvas()->Pen.Color = TColor(0x000000);
  b.Canvas()->MoveTo(0, 2);
  b.Canvas()->LineTo(1, 2);
  EXPECT_EQ(b.ScanLine(0)[3], 215);
  EXPECT_EQ(b.Image().pixel(3, 0), qRgb(255, 255, 255));
}

TEST(BitmapRows, PaletteKeepsIndexesAndShortPalettesShowBlack) {
  TBitmap b;
  b.SetPixelFormat(pf8bit);
  b.SetSize(2, 1);
  b.ScanLine(0)[0] = 1;
  b.ScanLine(0)[1] = 7;
  auto palette = std::make_shared<TLogPalette>();
  palette->Entries = {{1, 1, 1, 0}, {10, 20, 30, 0}};
  b.SetPalette(palette);
  EXPECT_EQ(b.ScanLine(0)[0], 1);
  EXPECT_EQ(b.Image().pixel(0, 0), qRgb(10, 20, 30));
  EXPECT_EQ(b.Image().pixel(1, 0), qRgb(0, 0, 0));

  // A copy shares the palette and keeps the rows.
  TBitmap copy;
  copy.Assign(&b);
  EXPECT_EQ(copy.Palette(), b.Palette());
  EXPECT_EQ(copy.ScanLine(0)[1], 7);
}

TEST(BitmapRows, FormatChangesQuantiseAndSavedIndexedBitmapsReadBack) {
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(2, 1);
  b.ScanLine(0)[0] = b.ScanLine(0)[1] = b.ScanLine(0)[2] = 200;  // light grey
  b.ScanLine(0)[3] = b.ScanLine(0)[4] = b.ScanLine(0)[5] = 50;   // dark grey
  b.SetPixelFormat(pf1bit);
  EXPECT_EQ(b.ScanLine(0)[0] & 0xC0, 0x80);
  EXPECT_EQ(b.Image().pixel(0, 0), qRgb(255, 255, 255));

  b.SetPixelFormat(pf4bit);
  b.ScanLine(0)[0] = 0x9E;  // red, aqua
  TMemoryStream file;
  b.SaveToStream(file);
  file.SetPosition(0);
  TBitmap again;
  again.LoadFromStream(file);
  EXPECT_EQ(again.Image().pixel(0, 0) | 0xFF000000u, qRgb(255, 0, 0));
  EXPECT_EQ(again.Image().pixel(1, 0) | 0xFF000000u, qRgb(0, 255, 255));
}

}  // namespace
}  // namespace kv
