// The compact integer form of a chain: for chains made only of variables, integer literals and
// the integer operators, an accumulator machine whose leaves are fused into the operator that
// takes them, run without the value stack. Such a chain only reads, so its form may evaluate
// the operands in any order; any doubt (an operand that is not an integer, a zero divisor, the
// one overflowing division) gives up, and the general path then runs the chain from its start.
#pragma once

#include <cstdint>

#include "lang/IntArith.h"
#include "lang/ProgramTree.h"

namespace kv::lang {

// Steps of the form. A binary step combines the accumulator with an operand taken from a
// variable, a literal or the step's own stack; its code is kIntBinary + operator * 3 + source.
enum TIntOp : uint8_t {
  kIntLoadVar,
  kIntLoadLit,
  kIntPush,
  kIntNeg,
  kIntNot,
  kIntEnd,  // the accumulator is the chain's value
  kIntBinary,
};
enum TIntSource : uint8_t { kIntFromVar, kIntFromLit, kIntFromPop };
// Binary operators of the form; "R" ones take the operand on the left of the accumulator
// (a leaf left operand fused into its operator).
enum TIntBin : uint8_t {
  kIbAdd,
  kIbSub,
  kIbRSub,
  kIbMul,
  kIbDiv,
  kIbRDiv,
  kIbAnd,
  kIbOr,
  kIbLess,
  kIbLessEq,
  kIbGreater,
  kIbGreaterEq,
  kIbEqual,
  kIbNotEqual,
};

// Values on the stack of a form at most (chains that need more have none).
constexpr int kMaxIntDepth = 16;
// Nodes of a chain that has a form at most (longer chains have none).
constexpr size_t kMaxIntFormNodes = 4096;

// Makes e's form in arena when the chain has one; null when it has none.
const TIntForm* MakeIntForm(const TExpr& e, TArena& arena);

namespace intform {

// acc := acc op x (or x op acc for the "R" operators); false: the general path must decide.
template <int Op>
[[gnu::always_inline]] inline bool Apply(int32_t& acc, int32_t x) {
  if constexpr (Op == kIbAdd) acc = intarith::Add(acc, x);
  if constexpr (Op == kIbSub) acc = intarith::Sub(acc, x);
  if constexpr (Op == kIbRSub) acc = intarith::Sub(x, acc);
  if constexpr (Op == kIbMul) acc = intarith::Mul(acc, x);
  if constexpr (Op == kIbDiv) return intarith::Div(acc, x, acc);
  if constexpr (Op == kIbRDiv) return intarith::Div(x, acc, acc);
  if constexpr (Op == kIbAnd) acc = intarith::And(acc, x);
  if constexpr (Op == kIbOr) acc = intarith::Or(acc, x);
  if constexpr (Op == kIbLess) acc = acc < x;
  if constexpr (Op == kIbLessEq) acc = acc <= x;
  if constexpr (Op == kIbGreater) acc = acc > x;
  if constexpr (Op == kIbGreaterEq) acc = acc >= x;
  if constexpr (Op == kIbEqual) acc = acc == x;
  if constexpr (Op == kIbNotEqual) acc = acc != x;
  return true;
}

constexpr uint8_t Code(int op, int source) { return uint8_t(kIntBinary + op * 3 + source); }

}  // namespace intform

// Runs the steps of a form: the integer, or 0 / 1 for a form that ends in a comparison. False
// when the run meets any doubt (acc is then unspecified).
bool RunIntSteps(const TIntStep* steps, int32_t& acc);

}  // namespace kv::lang
