// The PNG picture: drawing with alpha, and carrying pixels to and from bitmaps.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "imaging/bitmap32/Bmp32_Filters.h"
#include "imaging/qt/Bmp32_Image.h"
#include "imaging/qt/PngPicture.h"
#include "imaging/tests/PngTestFiles.h"
#include "platform/qt/Bitmap.h"

namespace kv::imaging {
namespace {

using namespace testing;

// Writes the bytes and then rewinds to position 0, so that a loader reads from the first byte and
// not from the end of what was written.
TMemoryStream StreamOf(const std::string& bytes) {
  TMemoryStream s;
  s.WriteString(bytes);
  s.SetPosition(0);
  return s;
}

// Saves into a fresh stream, rewinds it and returns everything written, so a picture can be
// reloaded or two pictures compared byte for byte.
std::string Saved(const TPngPicture& p) {
  TMemoryStream s;
  p.SaveToStream(s);
  s.SetPosition(0);
  return s.ReadRest();
}

void Load(TPngPicture& p, const std::string& bytes) {
  TMemoryStream s = StreamOf(bytes);
  p.LoadFromStream(s);
}

// The main window's kind of picture: 167 x 223, RGBA, drawn with its alpha over a background.
TEST(PngPicture, DrawsWithAlphaAndCarriesItIntoABitmap32) {
  RawImage img;
  img.width = 167;
  img.height = 223;
  // PNG colour type 6 is truecolour with alpha, four samples a pixel: red is x, green is y, blue
  // is 0x80, then alpha.
  img.type = 6;
  for (uint32_t y = 0; y < img.height; ++y) {
    std::vector<uint8_t> row;
    for (uint32_t x = 0; x < img.width; ++x) {
      row.push_back(uint8_t(x));
      row.push_back(uint8_t(y));
      row.push_back(0x80);
      // Alpha by area: columns below 80 are clear, the rest are opaque above row 100 and half
      // (128) from row 100 down, so (5, 5), (90, 20) and (90, 150) test one case each.
      row.push_back(uint8_t(x < 80 ? 0 : y < 100 ? 255 : 128));
    }
    img.rows.push_back(row);
  }
  TPngPicture p;
  Load(p, WriteWithLibpng(img));
  ASSERT_EQ(p.Width(), 167);
  ASSERT_EQ(p.Height(), 223);
  EXPECT_TRUE(p.SupportsPartialTransparency());

  QImage canvas(200, 250, QImage::Format_RGB32);
  // A pure blue background lets a clear pixel show as blue and a half pixel as a visible mix.
  canvas.fill(qRgb(0, 0, 255));
  {
    QPainter painter(&canvas);
    p.Draw(painter, QRect(10, 10, 167, 223));
  }
  EXPECT_EQ(canvas.pixel(10 + 5, 10 + 5), qRgb(0, 0, 255));       // clear: background
  EXPECT_EQ(canvas.pixel(10 + 90, 10 + 20), qRgb(90, 20, 0x80));  // opaque: the picture
  const QRgb half = canvas.pixel(10 + 90, 10 + 150);              // half: a mix
  // 128 of 255 over blue: red 90 gives about 45 and blue 0x80 over 255 gives about 191; the
  // tolerance of 2 absorbs rounding.
  EXPECT_NEAR(qRed(half), 90 / 2, 2);
  EXPECT_NEAR(qBlue(half), (0x80 + 255) / 2, 2);

  TBitmap32 b;
  b.Assign(&p);
  ASSERT_EQ(b.Width(), 167);
  EXPECT_EQ(b.Pixel(5, 5) >> 24, 0u);
  // ARGB: alpha 0xFF, then 0x5A = 90 (x), 0x14 = 20 (y), 0x80 blue.
  EXPECT_EQ(b.Pixel(90, 20), 0xFF5A1480u);
  EXPECT_EQ(b.Pixel(90, 150) >> 24, 128u);
  TBitmap32 grey;
  AlphaToGrayscale(&grey, &b);
  // The half alpha, 128 = 0x80, becomes an opaque grey of that level.
  EXPECT_EQ(grey.Pixel(90, 150), 0xFF808080u);
}

TEST(PngPicture, FromBitmapsAndBack) {
  TBitmap32 b;
  b.SetSize(5, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) b.Pixel(x, y) = Color32(x * 50, y * 80, 7, 40 + x * 40);
  TPngPicture p;
  p.Assign(&b);
  EXPECT_EQ(p.Header()->ColorType, ctTrueColorAlpha);
  TPngPicture back;
  Load(back, Saved(p));
  ASSERT_EQ(back.Width(), 5);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(back.Header()->Argb[size_t(y) * 5 + size_t(x)], b.Pixel(x, y));

  TBitmap opaque;
  opaque.SetSize(4, 2);
  opaque.Canvas()->Brush.Color = RGB(10, 20, 30);
  opaque.Canvas()->FillRect({0, 0, 4, 2});
  p.Assign(&opaque);
  EXPECT_EQ(p.Header()->ColorType, ctTrueColor);
  Load(back, Saved(p));
  // Index 7 in a 4-wide picture is (3, 1); RGB(10, 20, 30) comes back as 0x0A141E under an opaque
  // alpha of 0xFF.
  EXPECT_EQ(back.Header()->Argb[7], 0xFF0A141Eu);

  TPngPicture copy;
  // A picture assigned from another one saves to exactly the same bytes.
  copy.Assign(&back);
  EXPECT_EQ(Saved(copy), Saved(back));
}

}  // namespace
}  // namespace kv::imaging
