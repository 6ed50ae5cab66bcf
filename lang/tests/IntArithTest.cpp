// The integer rules at their edges: wrapping at both ends of the range, truncating division and
// its remainder with negative operands, the two divisions that have no quotient, and shift
// counts outside 0..31. The evaluator's in-place path and the compact integer form must give
// the same integers, so each case runs through them too. What the learner sees of the rules
// (the printed values, messages 33 and 36) is pinned by the operator tables of BuiltinsTest.
#include <gtest/gtest.h>

#include <optional>

#include "lang/IntArith.h"
#include "lang/IntForm.h"
#include "lang/RuntimeInline.h"

namespace kv::lang {
namespace {

constexpr int32_t kMax = INT32_MAX;
constexpr int32_t kMin = INT32_MIN;

enum class TOp { Add, Sub, Mul, And, Or, ShL, ShR };

struct TBinaryCase {
  TOp op;
  int32_t a, b, result;
};

int32_t Rule(TOp op, int32_t a, int32_t b) {
  switch (op) {
    case TOp::Add:
      return intarith::Add(a, b);
    case TOp::Sub:
      return intarith::Sub(a, b);
    case TOp::Mul:
      return intarith::Mul(a, b);
    case TOp::And:
      return intarith::And(a, b);
    case TOp::Or:
      return intarith::Or(a, b);
    case TOp::ShL:
      return intarith::ShL(a, b);
    case TOp::ShR:
      return intarith::ShR(a, b);
  }
  return 0;
}

// The operator code of the evaluator's chains, and of the compact form (none for the shifts).
uint8_t ChainCode(TOp op) {
  constexpr uint8_t kCodes[] = {kOpAdd, kOpSub, kOpMul, kOpAnd, kOpOr, kFnShL, kFnShR};
  return kCodes[int(op)];
}
std::optional<int32_t> FormResult(TOp op, int32_t a, int32_t b) {
  int32_t acc = a;
  switch (op) {
    case TOp::Add:
      intform::Apply<kIbAdd>(acc, b);
      return acc;
    case TOp::Sub:
      intform::Apply<kIbSub>(acc, b);
      return acc;
    case TOp::Mul:
      intform::Apply<kIbMul>(acc, b);
      return acc;
    case TOp::And:
      intform::Apply<kIbAnd>(acc, b);
      return acc;
    case TOp::Or:
      intform::Apply<kIbOr>(acc, b);
      return acc;
    default:
      return std::nullopt;
  }
}

TEST(IntArithTest, TwoOperandRulesAtTheEdges) {
  const TBinaryCase cases[] = {
      {TOp::Add, kMax, 1, kMin},  {TOp::Add, kMin, -1, kMax},
      {TOp::Add, kMax, kMax, -2}, {TOp::Add, -7, 3, -4},
      {TOp::Sub, kMin, 1, kMax},  {TOp::Sub, kMax, -1, kMin},
      {TOp::Sub, 0, kMin, kMin},  {TOp::Mul, kMin, -1, kMin},
      {TOp::Mul, -1, kMin, kMin}, {TOp::Mul, 65536, 65536, 0},
      {TOp::Mul, kMax, kMax, 1},  {TOp::Mul, 46341, 46341, -2147479015},
      {TOp::And, -1, 255, 255},   {TOp::And, kMin, -1, kMin},
      {TOp::Or, kMin, kMax, -1},  {TOp::ShL, 1, 31, kMin},
      {TOp::ShL, 1, 32, 1},                                // the count is taken mod 32
      {TOp::ShL, 1, -1, kMin},                             // -1 mod 32 is 31
      {TOp::ShL, 3, 33, 6},       {TOp::ShR, -1, 28, 15},  // zeros come in, whatever the sign
      {TOp::ShR, kMin, 31, 1},    {TOp::ShR, kMin, 32, kMin},
      {TOp::ShR, -1, -1, 1},
  };
  for (const TBinaryCase& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.op) << " " << c.a << " " << c.b);
    EXPECT_EQ(Rule(c.op, c.a, c.b), c.result);
    TValue v;
    ASSERT_TRUE(IntOpInPlace(ChainCode(c.op), c.a, c.b, v));
    EXPECT_EQ(v.Kind, kInt);
    EXPECT_EQ(v.Int, c.result);
    if (const std::optional<int32_t> form = FormResult(c.op, c.a, c.b)) {
      EXPECT_EQ(*form, c.result);
    }
  }
}

TEST(IntArithTest, OneOperandRulesAtTheEdges) {
  struct Case {
    int32_t a, neg, abs, bitsNot;
  };
  const Case cases[] = {
      {kMin, kMin, kMin, kMax}, {kMax, -kMax, kMax, kMin}, {0, 0, 0, -1}, {-5, 5, 5, 4},
      {1, -1, 1, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    EXPECT_EQ(intarith::Neg(c.a), c.neg);
    EXPECT_EQ(intarith::Abs(c.a), c.abs);
    EXPECT_EQ(intarith::Not(c.a), c.bitsNot);
  }
}

// Division truncates toward zero and the remainder takes the dividend's sign. A zero divisor
// stops both; INT32_MIN / -1 stops the division only (its remainder, 0, fits). A stopped
// operation leaves its result untouched, and the fast paths give up on it, so that the general
// path reports it.
TEST(IntArithTest, DivisionAndRemainder) {
  using intarith::TDivFault;
  struct Case {
    int32_t a, b;
    TDivFault fault;
    int32_t quotient;  // when fault is None
    std::optional<int32_t> remainder;
  };
  const Case cases[] = {
      {7, 2, TDivFault::None, 3, 1},
      {-7, 2, TDivFault::None, -3, -1},
      {7, -2, TDivFault::None, -3, 1},
      {-7, -2, TDivFault::None, 3, -1},
      {kMin, -1, TDivFault::Overflow, 0, 0},
      {kMin, 1, TDivFault::None, kMin, 0},
      {kMax, -1, TDivFault::None, -kMax, 0},
      {kMin, 2, TDivFault::None, -1073741824, 0},
      {kMin, kMax, TDivFault::None, -1, -1},
      {1, kMin, TDivFault::None, 0, 1},
      {-1, kMin, TDivFault::None, 0, -1},
      {5, 0, TDivFault::ByZero, 0, std::nullopt},
      {0, 0, TDivFault::ByZero, 0, std::nullopt},
      {kMin, 0, TDivFault::ByZero, 0, std::nullopt},
  };
  constexpr int32_t kUntouched = 12345;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
    EXPECT_EQ(intarith::DivFault(c.a, c.b), c.fault);
    const bool divides = c.fault == TDivFault::None;
    int32_t q = kUntouched;
    EXPECT_EQ(intarith::Div(c.a, c.b, q), divides);
    EXPECT_EQ(q, divides ? c.quotient : kUntouched);
    int32_t r = kUntouched;
    EXPECT_EQ(intarith::Mod(c.a, c.b, r), c.remainder.has_value());
    EXPECT_EQ(r, c.remainder.value_or(kUntouched));

    TValue v;
    EXPECT_EQ(IntOpInPlace(kOpDiv, c.a, c.b, v), divides);
    if (divides) {
      EXPECT_EQ(v.Int, c.quotient);
    }
    int32_t acc = c.a;
    EXPECT_EQ(intform::Apply<kIbDiv>(acc, c.b), divides);
    if (divides) {
      EXPECT_EQ(acc, c.quotient);
    }
    acc = c.b;  // the form's reversed division: the operand on the left of the accumulator
    EXPECT_EQ(intform::Apply<kIbRDiv>(acc, c.a), divides);
    if (divides) {
      EXPECT_EQ(acc, c.quotient);
    }
  }
}

}  // namespace
}  // namespace kv::lang
