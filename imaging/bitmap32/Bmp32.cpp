// Value routines of the 32-bit bitmap unit.
#include "imaging/bitmap32/Bmp32.h"

#include <algorithm>
#include <cmath>

namespace kv::imaging {

namespace {

// Converts a wide intermediate to 32 bits, saturating rather than wrapping.
int32_t Saturate(double v) {
  // NaN compares unequal to itself, so it is caught here before the clamp and the conversion to
  // int32_t.
  if (!(v == v)) return 0;  // NaN
  return int32_t(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
}

// TFixed is 16.16 fixed point. Widening to 64 bits keeps the added constant from overflowing, and
// the shift floors negatives: -0x8000 (-0.5) gives -1. Halves round up, so 0x18000 (1.5) gives 2.
int32_t FixedFloor(TFixed a) { return int32_t(int64_t(a) >> 16); }
int32_t FixedCeil(TFixed a) { return int32_t((int64_t(a) + 0xFFFF) >> 16); }
int32_t FixedRound(TFixed a) { return int32_t((int64_t(a) + 0x8000) >> 16); }

// Entry i is 255 times (i/255) raised to gamma, rounded. For gamma 2, entry 128 is round(64.25) =
// 64.
std::array<uint8_t, 256> MakeGammaTable(double gamma) {
  std::array<uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    const double v = 255.0 * std::pow(i / 255.0, gamma);
    table[i] = uint8_t(std::clamp(std::lround(v), 0L, 255L));
  }
  return table;
}

// The table starts as the identity on first use. SetGamma replaces it in place, so references from
// GammaTable see the new values.
std::array<uint8_t, 256>& MutableGammaTable() {
  static std::array<uint8_t, 256> table = MakeGammaTable(1.0);
  return table;
}

}  // namespace

TColor32 Color32(TColor winColor) {
  uint32_t c = winColor;
  // With the top bit set, the low byte is passed to GetSysColor. The result is then packed as
  // opaque ARGB.
  if (c & 0x80000000u) c = kv::GetSysColor(int(c & 0xFF));
  return 0xFF000000u | uint32_t(kv::GetRValue(c)) << 16 | uint32_t(kv::GetGValue(c)) << 8 |
         uint32_t(kv::GetBValue(c));
}

// The value is scaled to 16.16, rounded to nearest under the current rounding mode, and saturated.
TFixed Fixed(float s) { return Saturate(std::nearbyint(double(s) * 65536.0)); }

TRect MakeRect(const TFixedRect& r, TRectRounding rounding) {
  TRect result;
  switch (rounding) {
    case rrOutside:
      result = {FixedFloor(r.Left), FixedFloor(r.Top), FixedCeil(r.Right), FixedCeil(r.Bottom)};
      break;
    case rrInside:
      result = {FixedCeil(r.Left), FixedCeil(r.Top), FixedFloor(r.Right), FixedFloor(r.Bottom)};
      // A rectangle within one pixel can invert, e.g. left 0.2 and right 0.8 give 1 and 0. It then
      // collapses to zero width.
      if (result.Right < result.Left) result.Right = result.Left;
      if (result.Bottom < result.Top) result.Bottom = result.Top;
      break;
    default:
      result = {FixedRound(r.Left), FixedRound(r.Top), FixedRound(r.Right), FixedRound(r.Bottom)};
      break;
  }
  return result;
}

TRect MakeRect(const TFloatRect& r, TRectRounding rounding) {
  auto down = [](float v) { return Saturate(std::floor(double(v))); };
  auto up = [](float v) { return Saturate(std::ceil(double(v))); };
  // Halves up, as the fixed-point form rounds.
  auto near = [](float v) { return Saturate(std::floor(double(v) + 0.5)); };
  TRect result;
  switch (rounding) {
    case rrOutside:
      result = {down(r.Left), down(r.Top), up(r.Right), up(r.Bottom)};
      break;
    case rrInside:
      result = {up(r.Left), up(r.Top), down(r.Right), down(r.Bottom)};
      if (result.Right < result.Left) result.Right = result.Left;
      if (result.Bottom < result.Top) result.Bottom = result.Top;
      break;
    default:
      result = {near(r.Left), near(r.Top), near(r.Right), near(r.Bottom)};
      break;
  }
  return result;
}

bool IntersectRect(TRect& dst, const TRect& r1, const TRect& r2) {
  TRect r{std::max(r1.Left, r2.Left), std::max(r1.Top, r2.Top), std::min(r1.Right, r2.Right),
          std::min(r1.Bottom, r2.Bottom)};
  // Disjoint inputs give an inverted r, which is replaced by the empty default rectangle.
  if (IsRectEmpty(r)) r = {};
  dst = r;
  return !IsRectEmpty(r);
}

void SetGamma(double gamma) { MutableGammaTable() = MakeGammaTable(gamma); }

const std::array<uint8_t, 256>& GammaTable() { return MutableGammaTable(); }

}  // namespace kv::imaging
