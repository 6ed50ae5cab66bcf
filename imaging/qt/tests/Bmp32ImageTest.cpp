// The 32-bit bitmap's device handle: an image over the pixel store itself, made and dropped with
// the store; and drawing onto images.
#include <gtest/gtest.h>

#include <QImage>

#include "imaging/qt/Bmp32_Image.h"

namespace kv::imaging {
namespace {

// Each pixel a distinct value, so that a misplaced copy shows.
void Number(TBitmap32& b, TColor32 base) {
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) b.Pixel(x, y) = base + TColor32(y * 256 + x);
}

TEST(Bmp32Image, TheHandleSharesTheStoreAndFollowsItsSize) {
  TBitmap32 b;
  EXPECT_EQ(b.Handle(), nullptr);
  int handles = 0;
  b.OnHandleChanged = TNotifyEvent::FromCallable([&](TObject*) { ++handles; });
  b.SetSize(5, 0);  // a size without a store
  EXPECT_EQ(b.Handle(), nullptr);
  b.SetSize(3, 2);
  ASSERT_NE(b.Handle(), nullptr);
  EXPECT_EQ(b.Handle()->constBits(), reinterpret_cast<const uchar*>(b.Bits()));
  EXPECT_EQ(b.Handle()->format(), QImage::Format_ARGB32);
  EXPECT_EQ(b.Handle()->size(), QSize(3, 2));
  EXPECT_EQ(handles, 2);
  // Drawing through the canvas reaches the store; its alpha stays.
  b.Canvas()->Brush.Color = RGB(0x10, 0x20, 0x30);
  b.Canvas()->FillRect({0, 0, 1, 1});
  EXPECT_EQ(b.Pixel(0, 0), 0x00102030u);
  EXPECT_TRUE(b.CanvasAllocated());

  for (auto [w, h] : {std::pair{INT32_MAX, INT32_MAX}, {0x40000000, 2}, {2, 0x40000000}}) {
    SCOPED_TRACE(testing::Message() << w << " x " << h);
    b.SetSize(4, 4);
    EXPECT_THROW(b.SetSize(w, h), EBitmapSizeError);
    EXPECT_EQ(b.Handle(), nullptr);
    EXPECT_FALSE(b.CanvasAllocated());
  }
}

TEST(Bmp32Image, DrawingOntoAnImageCopiesEveryByte) {
  TBitmap32 b;
  b.SetSize(3, 2);
  Number(b, 0x40000000);
  QImage image(4, 4, QImage::Format_ARGB32);
  image.fill(0xFFFFFFFFu);
  b.DrawTo(image, 2, 3);  // partly outside
  EXPECT_EQ(image.pixel(2, 3), b.Pixel(0, 0));
  EXPECT_EQ(image.pixel(3, 3), b.Pixel(1, 0));
  EXPECT_EQ(image.pixel(1, 3), 0xFFFFFFFFu);
  b.DrawTo(image, -10, -10);  // wholly outside: nothing
  EXPECT_EQ(image.pixel(0, 0), 0xFFFFFFFFu);
  for (auto [x, y] : {std::pair{INT32_MAX, 0},
                      {INT32_MIN, 0},
                      {0, INT32_MAX},
                      {0, INT32_MIN},
                      {INT32_MAX, INT32_MAX}}) {
    b.DrawTo(image, x, y);  // far outside: nothing, and no wrap-around into the image
    EXPECT_EQ(image.pixel(0, 0), 0xFFFFFFFFu) << x << "," << y;
  }

  // Another image format takes the same colours, and only the overlap.
  QImage opaque(4, 4, QImage::Format_RGB32);
  opaque.fill(0xFFFFFFFFu);
  b.ResetAlpha();
  b.DrawTo(opaque, -1, 3);
  EXPECT_EQ(opaque.pixel(0, 3), b.Pixel(1, 0));
  EXPECT_EQ(opaque.pixel(1, 3), b.Pixel(2, 0));
  EXPECT_EQ(opaque.pixel(2, 3), 0xFFFFFFFFu);
  EXPECT_EQ(opaque.pixel(0, 2), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace kv::imaging
