// Pixel buffers as images and back: views and taken buffers share the very bytes; a bitmap takes
// a decoded buffer without a copy.
#include <gtest/gtest.h>

#include <QPainter>

#include "platform/qt/Bitmap.h"
#include "platform/qt/PixelImage.h"

namespace kv {
namespace {

TPixelBuffer Numbered(int w, int h, TPixelFormat format) {
  TPixelBuffer b(w, h, format);
  for (size_t i = 0; i < b.SizeInBytes(); ++i) b.Bits()[i] = uint8_t(i * 7 + 1);
  return b;
}

TEST(PixelImage, AViewDrawsIntoTheBufferItself) {
  TPixelBuffer pixels(4, 3, pf32bit);
  QImage view = ImageView(pixels);
  ASSERT_EQ(view.format(), QImage::Format_ARGB32);
  EXPECT_EQ(view.constBits(), pixels.Bits());
  {
    QPainter p(&view);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(1, 1, 2, 1, QColor(0x10, 0x20, 0x30, 0x40));
  }
  const auto* row = reinterpret_cast<const uint32_t*>(pixels.ScanLine(1));
  EXPECT_EQ(row[0], 0u);
  EXPECT_EQ(row[1], 0x40102030u);
  EXPECT_EQ(row[2], 0x40102030u);
  EXPECT_EQ(row[3], 0u);
  // Only 32-bit layouts read as images without a conversion.
  TPixelBuffer indexes(4, 3, pf8bit);
  EXPECT_TRUE(ImageView(indexes).isNull());
  TPixelBuffer empty;
  EXPECT_TRUE(ImageView(empty).isNull());
}

TEST(PixelImage, ATakenBufferKeepsItsBytesInTheImage) {
  for (TPixelFormat format : {pf32bit, pfDevice, pfCustom}) {
    SCOPED_TRACE(int(format));
    TPixelBuffer pixels = Numbered(3, 2, format);
    const TPixelBuffer before = pixels;
    const uint8_t* bytes = pixels.Bits();
    QImage image = TakeImage(std::move(pixels));
    EXPECT_TRUE(pixels.Empty());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(image.constBits(), bytes);
    EXPECT_EQ(image.format(), ImageFormatOf(format));
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) {
        const auto* in = reinterpret_cast<const uint32_t*>(before.ScanLine(y));
        // Format_RGB32 wants the unused bytes at 255.
        const uint32_t want = format == pf32bit ? in[x] : in[x] | 0xFF000000u;
        EXPECT_EQ(image.pixel(x, y), want) << x << "," << y;
      }
    // Copies share the bytes until one is changed; the last one frees them.
    QImage copy = image;
    image = QImage();
    EXPECT_EQ(copy.constBits(), bytes);
  }
  EXPECT_TRUE(TakeImage(TPixelBuffer()).isNull());
  EXPECT_THROW(TakeImage(TPixelBuffer(2, 2, pf24bit)), EInvalidGraphic);
}

TEST(PixelImage, PixelsOfAnImageKeepAlphaOnlyWhenItHasSome) {
  QImage argb(2, 1, QImage::Format_ARGB32);
  argb.setPixel(0, 0, 0x80112233u);
  argb.setPixel(1, 0, 0xFF445566u);
  TPixelBuffer a = PixelsOf(argb);
  EXPECT_EQ(a.PixelFormat(), pf32bit);
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(a.ScanLine(0))[0], 0x80112233u);
  QImage rgb(1, 1, QImage::Format_RGB888);
  rgb.setPixel(0, 0, qRgb(1, 2, 3));
  TPixelBuffer b = PixelsOf(rgb);
  EXPECT_EQ(b.PixelFormat(), pfDevice);
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(b.ScanLine(0))[0], 0xFF010203u);
  EXPECT_TRUE(PixelsOf(QImage()).Empty());
}

TEST(PixelImage, ABitmapTakesDecodedPixelsWithoutACopy) {
  // Rows of a small layout become the bitmap's rows; its image follows through the palette.
  TPixelBuffer rows(3, 2, pf8bit);
  rows.ScanLine(1)[2] = 1;
  auto palette = std::make_shared<TLogPalette>();
  palette->Entries = {{0, 0, 0, 0}, {200, 100, 50, 0}};
  rows.SetPalette(palette);
  const uint8_t* rowBytes = rows.Bits();
  TBitmap bitmap;
  int changes = 0;
  bitmap.OnChange = TNotifyEvent::FromCallable([&](TObject*) { ++changes; }, &bitmap);
  bitmap.SetPixels(std::move(rows));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(bitmap.PixelFormat(), pf8bit);
  EXPECT_EQ(bitmap.Width(), 3);
  EXPECT_EQ(bitmap.Palette(), palette);
  EXPECT_EQ(std::as_const(bitmap).ScanLine(0), rowBytes);
  EXPECT_EQ(bitmap.Image().pixel(2, 1), qRgb(200, 100, 50));
  TPixelBuffer back = bitmap.Pixels();
  EXPECT_EQ(back.PixelFormat(), pf8bit);
  EXPECT_EQ(back.Palette(), palette);
  EXPECT_EQ(back.ScanLine(1)[2], 1);

  // An indexed buffer without a palette takes the default one of its size.
  bitmap.SetPixels(TPixelBuffer(2, 2, pf4bit));
  EXPECT_EQ(bitmap.Palette()->Entries.size(), 16u);

  // 32-bit pixels become the image itself; pf32bit keeps its alpha.
  TPixelBuffer argb = Numbered(2, 2, pf32bit);
  const uint32_t first = reinterpret_cast<const uint32_t*>(argb.Bits())[0];
  const uint8_t* argbBytes = argb.Bits();
  bitmap.SetPixels(std::move(argb));
  EXPECT_EQ(bitmap.PixelFormat(), pf32bit);
  EXPECT_TRUE(bitmap.SupportsPartialTransparency());
  EXPECT_EQ(bitmap.Image().constBits(), argbBytes);
  EXPECT_EQ(bitmap.Image().pixel(0, 0), first);
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(bitmap.Pixels().Bits())[0], first);

  bitmap.SetPixels(TPixelBuffer());
  EXPECT_TRUE(bitmap.Empty());
  EXPECT_TRUE(bitmap.Pixels().Empty());

  // Taken back, rows leave the bitmap as they are; 32-bit pixels are copied out of the image.
  TPixelBuffer indexes(5, 1, pf4bit);
  indexes.ScanLine(0)[2] = 0x70;
  const uint8_t* indexBytes = indexes.Bits();
  bitmap.SetPixels(std::move(indexes));
  TPixelBuffer taken = bitmap.TakePixels();
  EXPECT_EQ(taken.Bits(), indexBytes);
  EXPECT_EQ(taken.Palette()->Entries.size(), 16u);
  EXPECT_TRUE(bitmap.Empty());
  EXPECT_EQ(bitmap.PixelFormat(), pf4bit);
  bitmap.SetPixels(Numbered(2, 1, pf32bit));
  const uint32_t word = bitmap.Image().pixel(1, 0);
  taken = bitmap.TakePixels();
  EXPECT_EQ(taken.PixelFormat(), pf32bit);
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(taken.Bits())[1], word);
  EXPECT_TRUE(bitmap.Empty());
}

}  // namespace
}  // namespace kv
