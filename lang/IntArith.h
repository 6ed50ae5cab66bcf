// The language's integer arithmetic, in one place: values are 32-bit signed. The operators, the
// built-in functions, the evaluator's and the executor's fast paths, the compact integer form
// and the parser's signed literals all compute through these, so that every path gives the same
// integer for the same operands. Each is small and inlined: a fast path costs what the bare
// operation costs.
#pragma once

#include <cstdint>

namespace kv::lang::intarith {

// "+", "-" and "*" wrap around: the result is the true one modulo 2^32 (INT32_MAX + 1 is
// INT32_MIN, INT32_MIN * -1 is INT32_MIN).
[[gnu::always_inline]] constexpr int32_t Add(int32_t a, int32_t b) {
  return int32_t(uint32_t(a) + uint32_t(b));
}
[[gnu::always_inline]] constexpr int32_t Sub(int32_t a, int32_t b) {
  return int32_t(uint32_t(a) - uint32_t(b));
}
[[gnu::always_inline]] constexpr int32_t Mul(int32_t a, int32_t b) {
  return int32_t(uint32_t(a) * uint32_t(b));
}

// Unary "-" wraps too: -INT32_MIN is INT32_MIN.
[[gnu::always_inline]] constexpr int32_t Neg(int32_t a) { return int32_t(0u - uint32_t(a)); }

// Abs of a negative value is its negation, wrapped: Abs(INT32_MIN) is INT32_MIN.
[[gnu::always_inline]] constexpr int32_t Abs(int32_t a) { return a < 0 ? Neg(a) : a; }

// What keeps "/" from giving an integer: a zero divisor (message 33, as for reals), or
// INT32_MIN / -1, whose quotient 2^31 does not fit (the unexpected failure "Integer overflow").
enum class TDivFault : uint8_t { None, ByZero, Overflow };
[[gnu::always_inline]] constexpr TDivFault DivFault(int32_t a, int32_t b) {
  if (b == 0) return TDivFault::ByZero;
  if (a == INT32_MIN && b == -1) return TDivFault::Overflow;
  return TDivFault::None;
}

// "/" of two integers truncates toward zero (-7 / 2 is -3, 7 / -2 is -3). False, q untouched,
// when DivFault is not None: the caller reports which.
[[gnu::always_inline]] constexpr bool Div(int32_t a, int32_t b, int32_t& q) {
  if (DivFault(a, b) != TDivFault::None) return false;
  q = a / b;
  return true;
}

// The remainder that goes with that division takes the dividend's sign (-7 mod 2 is -1, 7 mod
// -2 is 1), and it always fits: INT32_MIN mod -1 is 0. False, r untouched, for a zero divisor.
[[gnu::always_inline]] constexpr bool Mod(int32_t a, int32_t b, int32_t& r) {
  if (b == 0) return false;
  r = b == -1 ? 0 : a % b;
  return true;
}

// And, Or and Not of integers work bit by bit on the two's complement bits (Not 0 is -1).
[[gnu::always_inline]] constexpr int32_t And(int32_t a, int32_t b) { return a & b; }
[[gnu::always_inline]] constexpr int32_t Or(int32_t a, int32_t b) { return a | b; }
[[gnu::always_inline]] constexpr int32_t Not(int32_t a) { return ~a; }

// ShL and ShR move the 32 bits by the count mod 32 (its low five bits: a count of 32 moves
// nothing, -1 moves by 31); ShR brings in zeros whatever the sign, so ShR(-1, 28) is 15.
[[gnu::always_inline]] constexpr int32_t ShL(int32_t a, int32_t count) {
  return int32_t(uint32_t(a) << (uint32_t(count) & 31u));
}
[[gnu::always_inline]] constexpr int32_t ShR(int32_t a, int32_t count) {
  return int32_t(uint32_t(a) >> (uint32_t(count) & 31u));
}

}  // namespace kv::lang::intarith
