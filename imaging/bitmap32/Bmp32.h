// Pixel, point and rectangle types of the 32-bit bitmap unit and the small value routines that
// its callers use (colour packing, intensity, fixed-point and rectangle arithmetic).
#pragma once

#include <array>
#include <cstdint>

#include "platform/Colors.h"
#include "platform/Geometry.h"

namespace kv::imaging {

// One pixel: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7; in memory the bytes run blue,
// green, red, alpha. Alpha 255 is opaque, 0 fully transparent.
using TColor32 = uint32_t;

// The platform's colour, point and rectangle (Right and Bottom exclusive). A colour with its top
// bit set names the system colour whose index is its low byte.
using kv::TColor;
using kv::TPoint;
using kv::TRect;

// 16.16 fixed point.
using TFixed = int32_t;

struct TFixedRect {
  TFixed Left = 0;
  TFixed Top = 0;
  TFixed Right = 0;
  TFixed Bottom = 0;
  friend bool operator==(const TFixedRect&, const TFixedRect&) = default;
};

struct TFloatRect {
  float Left = 0;
  float Top = 0;
  float Right = 0;
  float Bottom = 0;
  friend bool operator==(const TFloatRect&, const TFloatRect&) = default;
};

// How MakeRect turns a fixed or float rectangle into whole pixels.
enum TRectRounding : uint8_t {
  rrClosest = 0,  // every side to the nearest whole value (halves up)
  rrOutside = 1,  // Left/Top down, Right/Bottom up: the result covers the input
  rrInside = 2,   // Left/Top up, Right/Bottom down: the result lies inside the input
};

inline constexpr TColor32 clBlack32 = 0xFF000000;
inline constexpr TColor32 clWhite32 = 0xFFFFFFFF;

// A plain colour becomes opaque ARGB; a system colour is resolved first.
TColor32 Color32(TColor winColor);
// Packs components given separately (each taken modulo 256).
constexpr TColor32 Color32(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) {
  return (a & 255) << 24 | (r & 255) << 16 | (g & 255) << 8 | (b & 255);
}
// The inverse of Color32(TColor): the colour channels as 0x00BBGGRR; alpha is dropped.
constexpr TColor WinColor(TColor32 color32) {
  return kv::RGB(int(color32 >> 16), int(color32 >> 8), int(color32));
}
constexpr TColor32 Gray32(uint32_t intensity, uint32_t alpha = 255) {
  return (alpha & 255) << 24 | (intensity & 255) * 0x010101u;
}
constexpr uint32_t RedComponent(TColor32 c) { return (c >> 16) & 0xFF; }
constexpr uint32_t GreenComponent(TColor32 c) { return (c >> 8) & 0xFF; }
constexpr uint32_t BlueComponent(TColor32 c) { return c & 0xFF; }
constexpr uint32_t AlphaComponent(TColor32 c) { return c >> 24; }
// (R x 61 + G x 174 + B x 21) shr 8: the weights sum to 256, so the result stays in 0..255.
constexpr uint32_t Intensity(TColor32 c) {
  return (RedComponent(c) * 61 + GreenComponent(c) * 174 + BlueComponent(c) * 21) >> 8;
}
constexpr TColor32 SetAlpha(TColor32 c, int32_t newAlpha) {
  const uint32_t a = newAlpha < 0 ? 0u : newAlpha > 255 ? 255u : uint32_t(newAlpha);
  return (c & 0x00FFFFFF) | a << 24;
}

// round(S x 65536), halves to even as the processor rounds by default.
TFixed Fixed(float s);
constexpr TFixed Fixed(int32_t i) { return TFixed(uint32_t(i) << 16); }

constexpr TPoint MakePoint(int32_t x, int32_t y) { return {x, y}; }
constexpr TRect MakeRect(int32_t l, int32_t t, int32_t r, int32_t b) { return {l, t, r, b}; }
TRect MakeRect(const TFixedRect& r, TRectRounding rounding = rrClosest);
TRect MakeRect(const TFloatRect& r, TRectRounding rounding = rrClosest);
constexpr TFixedRect FixedRect(const TRect& r) {
  return {Fixed(r.Left), Fixed(r.Top), Fixed(r.Right), Fixed(r.Bottom)};
}
constexpr TFloatRect FloatRect(const TRect& r) {
  return {float(r.Left), float(r.Top), float(r.Right), float(r.Bottom)};
}

// Dst = the overlap of R1 and R2, or (0, 0, 0, 0) when they do not overlap; the result tells
// whether they overlap. Dst may be one of the inputs.
bool IntersectRect(TRect& dst, const TRect& r1, const TRect& r2);
constexpr bool EqualRect(const TRect& r1, const TRect& r2) { return r1 == r2; }
namespace detail {
// Coordinates wrap around at the 32-bit limits, as the processor's additions do, rather than
// overflow.
constexpr int32_t WrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
}  // namespace detail
constexpr void InflateRect(TRect& r, int32_t dx, int32_t dy) {
  r.Left = detail::WrapAdd(r.Left, int32_t(0u - uint32_t(dx)));
  r.Top = detail::WrapAdd(r.Top, int32_t(0u - uint32_t(dy)));
  r.Right = detail::WrapAdd(r.Right, dx);
  r.Bottom = detail::WrapAdd(r.Bottom, dy);
}
constexpr void ShiftRect(TRect& r, int32_t dx, int32_t dy) {
  r.Left = detail::WrapAdd(r.Left, dx);
  r.Top = detail::WrapAdd(r.Top, dy);
  r.Right = detail::WrapAdd(r.Right, dx);
  r.Bottom = detail::WrapAdd(r.Bottom, dy);
}
constexpr bool IsRectEmpty(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

// The gamma table: entry i is round(255 x (i / 255) ^ Gamma). It starts as the identity
// (Gamma 1). SetGamma is meant for start-up, before any reader of the table runs.
void SetGamma(double gamma);
const std::array<uint8_t, 256>& GammaTable();

}  // namespace kv::imaging
