// The RGBA buffer without GL: the width rule and size limit, the pixel converters, the alpha
// operations, the brightness and gamma tables, and the normal map with and without wrap.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "scene/GLGraphics.h"
#include "scene/SceneBase.h"

namespace kv::scene {
namespace {

// Widths are rounded up to a multiple of four (5 to 8, 1 to 4, 65537 to 65540) and 0 stays 0; the
// data size is width times height times four bytes.
TEST(GLGraphicsTest, WidthRuleHeightAndSizeLimit) {
  struct Case {
    std::int64_t width;
    int expected;
  } cases[] = {{5, 8}, {8, 8}, {0, 0}, {1, 4}, {65535, 65536}, {65537, 65540}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    TGLBitmap32 b;
    b.SetHeight(2);
    b.SetWidth(c.width);
    EXPECT_EQ(b.Width(), c.expected);
    EXPECT_EQ(b.DataSize(), c.expected * 2 * 4);
    // There is a buffer exactly when the rounded width is above zero.
    EXPECT_EQ(b.Data() != nullptr, c.expected > 0);
  }
  TGLBitmap32 b;
  b.SetWidth(4);
  b.SetHeight(5);
  EXPECT_EQ(b.Height(), 5);
  EXPECT_EQ(b.DataSize(), 80);
  // Negative sizes fail an assertion, while sizes too large for the buffer raise EGLBitmapSize;
  // neither kind of refusal touches the bitmap.
  EXPECT_THROW(b.SetWidth(-5), EAssertionFailed);
  EXPECT_THROW(b.SetHeight(-1), EAssertionFailed);
  EXPECT_THROW(b.SetWidth(std::int64_t(1) << 40), EGLBitmapSize);
  EXPECT_THROW(b.SetHeight(std::int64_t(1) << 30), EGLBitmapSize);
  EXPECT_EQ(b.Width(), 4);  // nothing changed by the refused sizes
  EXPECT_EQ(b.Height(), 5);
  EXPECT_EQ(b.DataSize(), 80);
}

TEST(GLGraphicsTest, ConvertersAndAssignCopy) {
  // Three bytes a pixel in blue, green, red order become red, green, blue with alpha 255, so
  // (1,2,3) turns into (3,2,1,255).
  const std::uint8_t bgr[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  std::uint8_t out[12] = {};
  ConvertBGR24ToRGBA32(bgr, out, 3);
  const std::uint8_t rgba[] = {3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255};
  EXPECT_EQ(std::memcmp(out, rgba, 12), 0);
  // Thirteen pixels: eight a step (where the processor allows), then four, then one.
  std::vector<std::uint8_t> bgra(52), dest(52), destX(52);
  // Because seven and 256 share no factor, the 52 bytes all differ, and a byte taken from the
  // wrong place cannot match by chance.
  for (int i = 0; i < 52; ++i) bgra[i] = std::uint8_t(i * 7);
  ConvertBGRA32ToRGBA32(bgra.data(), dest.data(), 13);
  ConvertBGRX32ToRGBA32(bgra.data(), destX.data(), 13);
  for (int p = 0; p < 13; ++p) {
    SCOPED_TRACE(p);
    // BGRA swaps red and blue and keeps green and alpha; BGRX does the same swap but sets alpha to
    // 255.
    EXPECT_EQ(dest[p * 4 + 0], bgra[p * 4 + 2]);
    EXPECT_EQ(dest[p * 4 + 1], bgra[p * 4 + 1]);
    EXPECT_EQ(dest[p * 4 + 2], bgra[p * 4 + 0]);
    EXPECT_EQ(dest[p * 4 + 3], bgra[p * 4 + 3]);
    EXPECT_EQ(destX[p * 4 + 3], 255);
    EXPECT_EQ(destX[p * 4 + 0], bgra[p * 4 + 2]);
  }

  TGLBitmap32 a, b;
  a.SetWidth(4);
  a.SetHeight(1);
  for (int i = 0; i < 4; ++i) a.Data()[i] = {std::uint8_t(i), 0, 0, 9};
  // With a single row a vertical reversal would leave the bytes alone; the test checks that the
  // flag is not carried over and that the pixels are copied.
  a.VerticalReverseOnAssign = true;
  b.Assign(&a);
  EXPECT_FALSE(b.VerticalReverseOnAssign);
  ASSERT_EQ(b.DataSize(), 16);
  EXPECT_EQ(std::memcmp(a.Data(), b.Data(), 16), 0);
  // Assigning null empties the bitmap and frees its buffer.
  b.Assign(nullptr);
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(b.Data(), nullptr);
  EXPECT_EQ(b.DataSize(), 0);
}

// Sets up one row of px.size() columns and copies the pixels in; callers pass 4 or 256 pixels,
// both multiples of four, so the rounded row is filled exactly.
TGLBitmap32* Pixels(TGLBitmap32& b, const std::vector<TPixel32>& px) {
  b.SetWidth(int(px.size()));
  b.SetHeight(1);
  std::memcpy(b.Data(), px.data(), px.size() * 4);
  return &b;
}

// Each operation is run on a fresh copy of the same four pixels; only alpha is expected to change.
TEST(GLGraphicsTest, AlphaOperations) {
  const std::vector<TPixel32> px = {
      {0, 0, 0, 77}, {1, 0, 0, 0}, {30, 60, 90, 5}, {255, 255, 255, 0}};
  struct Case {
    const char* name;
    void (*op)(TGLBitmap32&);
    std::uint8_t alpha[4];
  } cases[] = {
      {"intensity", [](TGLBitmap32& b) { b.SetAlphaFromIntensity(); }, {0, 0, 60, 255}},
      {"black",
       [](TGLBitmap32& b) { b.SetAlphaTransparentColorFromColor(clBlack); },
       {0, 255, 255, 255}},
      {"top-left pixel",
       [](TGLBitmap32& b) {
         // Only the pixel with red, green and blue (30,60,90) gets alpha 0; the alpha of 1 given
         // here plays no part, since that pixel's own alpha is 5.
         b.SetAlphaTransparentColorFromPixel32({30, 60, 90, 1});
       },
       {255, 255, 0, 255}},
      {"value", [](TGLBitmap32& b) { b.SetAlphaToValue(200); }, {200, 200, 200, 200}},
      {"invert", [](TGLBitmap32& b) { b.InvertAlpha(); }, {178, 255, 250, 255}},
      {"sqrt", [](TGLBitmap32& b) { b.SetAlphaFromSqrtIntensity(); }, {0, 0, 123, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGLBitmap32 b;
    c.op(*Pixels(b, px));
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(b.Data()[i].a, c.alpha[i]) << i;
      // No operation touches red.
      EXPECT_EQ(b.Data()[i].r, px[i].r);
    }
  }
  // With no pixels each operation returns without raising.
  TGLBitmap32 empty;  // no pixels, no work, no fault
  empty.SetAlphaFromIntensity();
  empty.GrayScaleToNormalMap(1, true, true);
  empty.BrightnessCorrection(2);
}

TEST(GLGraphicsTest, BrightnessAndGammaTablesRoundHalfToEven) {
  std::vector<TPixel32> ramp;
  for (int i = 0; i < 256; ++i)
    ramp.push_back({std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 7});
  {
    TGLBitmap32 b;
    // Each channel is multiplied by 0.5 and rounded half to even; alpha is left as it was.
    Pixels(b, ramp)->BrightnessCorrection(0.5f);
    EXPECT_EQ(b.Data()[1].r, 0);  // 0.5 to even
    EXPECT_EQ(b.Data()[3].g, 2);  // 1.5 to even
    EXPECT_EQ(b.Data()[5].b, 2);  // 2.5 to even
    EXPECT_EQ(b.Data()[5].a, 7);
  }
  {
    TGLBitmap32 b;
    // With a factor of 2, 127 gives 254, and from 128 up the results saturate at 255.
    Pixels(b, ramp)->BrightnessCorrection(2);
    EXPECT_EQ(b.Data()[127].r, 254);
    for (int i = 128; i < 256; ++i) EXPECT_EQ(b.Data()[i].r, 255);
  }
  {
    TGLBitmap32 b, c, d;
    Pixels(b, ramp)->GammaCorrection(0.05f);
    Pixels(c, ramp)->GammaCorrection(0.01f);
    // Gammas of 0.05 and 0.01 produce the same bytes.
    EXPECT_EQ(std::memcmp(b.Data(), c.Data(), 1024), 0);
    // A gamma of 1 leaves every byte as it was, and a gamma of 2 raises to the power one half.
    Pixels(d, ramp)->GammaCorrection(1);
    EXPECT_EQ(std::memcmp(d.Data(), ramp.data(), 1024), 0);
    Pixels(d, ramp)->GammaCorrection(2);
    EXPECT_EQ(d.Data()[64].r, 128);  // sqrt(64 / 255) * 255 = 127.75
  }
  TGLBitmap32 b;
  Pixels(b, ramp);
  // A gamma of 0 and a negative brightness fail an assertion.
  EXPECT_THROW(b.GammaCorrection(0), EAssertionFailed);
  EXPECT_THROW(b.BrightnessCorrection(-1), EAssertionFailed);
}

TEST(GLGraphicsTest, NormalMapWithAndWithoutWrap) {
  {
    TGLBitmap32 b;
    // One row whose green rises by 10 a column, with every other channel 0; the arguments after
    // the scale switch horizontal and vertical wrapping.
    Pixels(b, {{0, 0, 0, 0}, {0, 10, 0, 0}, {0, 20, 0, 0}, {0, 30, 0, 0}});
    b.GrayScaleToNormalMap(1, false, false);
    EXPECT_EQ((std::vector<int>{b.Data()[0].r, b.Data()[0].g, b.Data()[0].b, b.Data()[0].a}),
              (std::vector<int>{2, 128, 141, 255}));
    EXPECT_EQ(b.Data()[1].r, 1);
    EXPECT_EQ(b.Data()[1].b, 134);
    Pixels(b, {{0, 0, 0, 0}, {0, 10, 0, 0}, {0, 20, 0, 0}, {0, 30, 0, 0}});
    b.GrayScaleToNormalMap(1, true, false);
    EXPECT_EQ(b.Data()[0].r, 255);  // left of the first column is the last
    EXPECT_EQ(b.Data()[0].b, 134);
  }
  // Six rows, a height that is not a power of two: rows hold 0, 10, .. 50.
  auto make = [](TGLBitmap32& b) {
    b.SetWidth(4);
    b.SetHeight(6);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 4; ++x) b.GetScanLine(y)[x] = {9, std::uint8_t(y * 10), 9, 9};
  };
  TGLBitmap32 plain, wrapped;
  make(plain);
  make(wrapped);
  plain.GrayScaleToNormalMap(1, false, false);
  wrapped.GrayScaleToNormalMap(1, false, true);
  EXPECT_EQ(plain.GetScanLine(5)[2].g, 2);
  EXPECT_EQ(plain.GetScanLine(5)[2].b, 141);
  // Without wrapping, row 5 has no row after it; with wrapping that row is row 0 at height 0,
  // against 50, which turns the green component to 255.
  EXPECT_EQ(wrapped.GetScanLine(5)[2].g, 255);  // the row after the last is row 0
  EXPECT_EQ(wrapped.GetScanLine(5)[2].b, 131);
  EXPECT_EQ(wrapped.GetScanLine(0)[1].g, 255);
  EXPECT_EQ(wrapped.GetScanLine(0)[1].r, 128);
  TGLBitmap32 uniform;
  uniform.SetWidth(8);
  uniform.SetHeight(3);
  // Every byte is 77, so the surface is flat and each normal points straight up, whatever the
  // scale or the wrapping; 8 by 3 is 24 pixels.
  std::memset(uniform.Data(), 77, std::size_t(uniform.DataSize()));
  uniform.GrayScaleToNormalMap(3, true, true);
  for (int i = 0; i < 24; ++i) {
    const TPixel32 p = uniform.Data()[i];
    EXPECT_EQ((std::vector<int>{p.r, p.g, p.b, p.a}), (std::vector<int>{128, 128, 255, 255}));
  }
}

}  // namespace
}  // namespace kv::scene
