// Rounding to whole numbers: of real numbers as the framework's Round does it (to the nearest,
// a half to the even neighbour, whatever rounding mode the floating-point unit is in), and of
// a scaled integer as the platform's MulDiv does it.
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>

namespace kv {

// v rounded to the nearest whole number, a half to the even one (0.5 -> 0, 1.5 -> 2,
// 2.5 -> 2, -1.5 -> -2); beyond the range of int the nearest end of it, and 0 for NaN.
inline int RoundEven(double v) {
  if (std::isnan(v)) return 0;
  if (v >= double(INT_MAX)) return INT_MAX;
  if (v <= double(INT_MIN)) return INT_MIN;
  const double whole = std::floor(v);
  const double fraction = v - whole;  // exact: v and whole lie within 2^31 of each other
  if (fraction < 0.5) return int(whole);
  if (fraction > 0.5) return int(whole) + 1;
  return std::fmod(whole, 2.0) == 0 ? int(whole) : int(whole) + 1;
}

// a * b / c rounded to the nearest, a half away from zero, with the product in 64 bits; -1 when
// c is 0 or the quotient does not fit an int.
inline int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const std::int64_t p = std::int64_t(a) * b;
  const std::uint64_t magnitude = p < 0 ? 0 - std::uint64_t(p) : std::uint64_t(p);
  const std::uint64_t divisor = c < 0 ? 0 - std::uint64_t(std::int64_t(c)) : std::uint64_t(c);
  const std::uint64_t q = (magnitude + divisor / 2) / divisor;
  const bool negative = (p < 0) != (c < 0) && q != 0;
  if (q > (negative ? std::uint64_t(INT_MAX) + 1 : std::uint64_t(INT_MAX))) return -1;
  return negative ? int(-std::int64_t(q)) : int(q);
}

}  // namespace kv
