// The value routines of the bitmap unit.
#include <gtest/gtest.h>

#include "imaging/bitmap32/Bmp32.h"

namespace kv::imaging {
namespace {

TEST(Bmp32Values, ColourPacking) {
  EXPECT_EQ(Color32(TColor(0x00332211)), 0xFF112233u);  // 0x00BBGGRR -> 0xAARRGGBB
  EXPECT_EQ(Color32(TColor(0x1FFFFFFF)), 0xFFFFFFFFu);  // "none" is not a system colour
  // A system colour is its palette value: window (index 5) is white, window text black.
  EXPECT_EQ(Color32(TColor(0xFF000005)), Color32(kv::GetSysColor(5)));
  EXPECT_EQ(Color32(TColor(0xFF000008)), Color32(kv::GetSysColor(8)));
  EXPECT_EQ(WinColor(0x80112233u), TColor(0x00332211));

  EXPECT_EQ(Gray32(255, 255), 0xFFFFFFFFu);
  EXPECT_EQ(Gray32(0x80, 0x40), 0x40808080u);
  EXPECT_EQ(Gray32(0x180, 0x140), 0x40808080u);  // both taken modulo 256
  EXPECT_EQ(AlphaComponent(0x80FF0000u), 0x80u);
  EXPECT_EQ(Intensity(0xFFFFFFFFu), 255u);
  EXPECT_EQ(Intensity(0x00FF0000u), 60u);  // (255 * 61) >> 8
  EXPECT_EQ(Intensity(0x0000FF00u), 173u);
  EXPECT_EQ(Intensity(0x000000FFu), 20u);
  EXPECT_EQ(SetAlpha(0x12345678u, 300), 0xFF345678u);
  EXPECT_EQ(SetAlpha(0x12345678u, -5), 0x00345678u);
  EXPECT_EQ(SetAlpha(0x12345678u, 0x9A), 0x9A345678u);
}

TEST(Bmp32Values, FixedPoint) {
  EXPECT_EQ(Fixed(1), 0x10000);
  EXPECT_EQ(Fixed(-1), int32_t(0xFFFF0000u));
  EXPECT_EQ(Fixed(1.5f), 0x18000);
  EXPECT_EQ(Fixed(-0.25f), -0x4000);
  EXPECT_EQ(Fixed(1e12f), INT32_MAX);  // saturates, never wraps
  EXPECT_EQ(FixedRect(MakeRect(1, 2, 3, 4)), (TFixedRect{0x10000, 0x20000, 0x30000, 0x40000}));
  EXPECT_EQ(FloatRect(MakeRect(1, 2, 3, 4)), (TFloatRect{1, 2, 3, 4}));
}

TEST(Bmp32Values, MakeRectRoundings) {
  // (1.25, 1.5, 3.5, 3.75) in 16.16.
  const TFixedRect fr{0x14000, 0x18000, 0x38000, 0x3C000};
  EXPECT_EQ(MakeRect(fr, rrClosest), MakeRect(1, 2, 4, 4));
  EXPECT_EQ(MakeRect(fr, rrOutside), MakeRect(1, 1, 4, 4));
  EXPECT_EQ(MakeRect(fr, rrInside), MakeRect(2, 2, 3, 3));
  // Inside rounding of a sliver: Right and Bottom are raised to Left and Top.
  const TFixedRect sliver{0x14000, 0x14000, 0x1C000, 0x1C000};
  EXPECT_EQ(MakeRect(sliver, rrInside), MakeRect(2, 2, 2, 2));
  const TFloatRect flt{1.25f, 1.5f, 3.5f, 3.75f};
  EXPECT_EQ(MakeRect(flt, rrClosest), MakeRect(1, 2, 4, 4));
  EXPECT_EQ(MakeRect(flt, rrOutside), MakeRect(1, 1, 4, 4));
  EXPECT_EQ(MakeRect(flt, rrInside), MakeRect(2, 2, 3, 3));
}

TEST(Bmp32Values, RectangleRoutines) {
  EXPECT_EQ(MakePoint(3, -4), (TPoint{3, -4}));
  TRect r = MakeRect(0, 0, 10, 10);
  TRect out;
  EXPECT_TRUE(IntersectRect(out, r, MakeRect(5, -5, 20, 5)));
  EXPECT_EQ(out, MakeRect(5, 0, 10, 5));
  EXPECT_FALSE(IntersectRect(out, r, MakeRect(10, 0, 20, 10)));  // touching edges only
  EXPECT_EQ(out, MakeRect(0, 0, 0, 0));
  EXPECT_TRUE(IntersectRect(r, r, MakeRect(2, 2, 4, 4)));  // the result may be an input
  EXPECT_EQ(r, MakeRect(2, 2, 4, 4));

  ShiftRect(r, 3, -1);
  EXPECT_EQ(r, MakeRect(5, 1, 7, 3));
  InflateRect(r, 1, 2);
  EXPECT_EQ(r, MakeRect(4, -1, 8, 5));
  EXPECT_TRUE(EqualRect(r, MakeRect(4, -1, 8, 5)));
  // At the integer limits the coordinates wrap, as the processor adds, without overflowing.
  TRect edge = MakeRect(INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN);
  ShiftRect(edge, 1, -1);
  EXPECT_EQ(edge, MakeRect(INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX));
  InflateRect(edge, 1, -1);
  EXPECT_EQ(edge, MakeRect(INT32_MAX, INT32_MIN, INT32_MIN + 1, INT32_MAX - 1));
  EXPECT_TRUE(IsRectEmpty(MakeRect(3, 0, 3, 5)));
  EXPECT_TRUE(IsRectEmpty(MakeRect(0, 5, 3, 4)));
  EXPECT_FALSE(IsRectEmpty(MakeRect(0, 0, 1, 1)));
}

TEST(Bmp32Values, GammaTable) {
  EXPECT_EQ(GammaTable()[0], 0);
  EXPECT_EQ(GammaTable()[128], 128);  // starts as the identity
  SetGamma(2.0);
  EXPECT_EQ(GammaTable()[255], 255);
  EXPECT_EQ(GammaTable()[128], 64);  // round(255 * (128/255)^2) = 64.25
  SetGamma(1.0);
  EXPECT_EQ(GammaTable()[77], 77);
}

}  // namespace
}  // namespace kv::imaging
