// Reals in the general format, integers, and the text-to-number rules of StrToInt/StrToFloat.
#include <gtest/gtest.h>

#include "lang/Values.h"

namespace kv::lang {
namespace {

// One routine serves printing, "+", FloatToStr and the real literals quoted in messages.
TEST(ValuesTest, FormatsRealsInTheGeneralFormatWith15Digits) {
  // Fifteen significant digits: 1/3 gives fifteen threes, 0.1 + 0.2 rounds its binary error away
  // to 0.3, 1e15 needs sixteen digits and so switches to the E form, and 123456789012345678 rounds
  // to 1.23456789012346E17.
  struct Case {
    double v;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {3.5, "3.5"},
      {-2.5, "-2.5"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {100000.0, "100000"},
      {100000000000000.0, "100000000000000"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},
      {1e20, "1E20"},
      {123456789012345678.0, "1.23456789012346E17"},
      // Fixed notation down to 0.0001, as the platform's general format has it.
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {0.00001, "1E-5"},
      {0.000099999, "9.9999E-5"},
      {0.000001, "1E-6"},
      {-1.5e-7, "-1.5E-7"},
      {1.5707963267948966, "1.5707963267949"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatReal(c.v, '.'), c.text);
  }
  // The given separator replaces the point, in the E form too.
  EXPECT_EQ(FormatReal(2.5, ','), "2,5");
  EXPECT_EQ(FormatReal(1.5e-7, ','), "1,5E-7");
}

// Leading blanks and a sign are accepted, trailing text is not. $ and 0x read hex, where $FFFFFFFF
// takes all 32 bits and reads as -1, while a decimal past INT32_MAX such as 2147483648 is
// rejected.
TEST(ValuesTest, ReadsIntegersAsStrToIntDoes) {
  struct Case {
    const char* text;
    bool ok;
    int32_t v;
  } cases[] = {
      {"42", true, 42},
      {"  -7", true, -7},
      {"+3", true, 3},
      {"$FF", true, 255},
      {"0x10", true, 16},
      {"$FFFFFFFF", true, -1},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},
      {"12a", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"1 ", false, 0},
      {"1.0", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = ParseIntText(c.text);
    // ASSERT rather than EXPECT, so a wrong result never dereferences an empty optional.
    ASSERT_EQ(r.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*r, c.v);
    }
  }
}

// Blanks on both sides are allowed. The separator must be the given one, and an unfinished
// exponent, a lone separator, a value that overflows to infinity or nan all fail.
TEST(ValuesTest, ReadsRealsWithTheGivenSeparator) {
  EXPECT_EQ(ParseRealText("2.5", '.'), 2.5);
  EXPECT_EQ(ParseRealText(" -1.5e3 ", '.'), -1500.0);
  EXPECT_EQ(ParseRealText("7", '.'), 7.0);
  EXPECT_EQ(ParseRealText("2,5", ','), 2.5);
  EXPECT_FALSE(ParseRealText("2,5", '.'));
  EXPECT_FALSE(ParseRealText("2.5", ','));
  EXPECT_FALSE(ParseRealText("x", '.'));
  EXPECT_FALSE(ParseRealText("1e", '.'));
  EXPECT_FALSE(ParseRealText(".", '.'));
  EXPECT_FALSE(ParseRealText("1e999", '.'));  // no infinite values in the language
  EXPECT_FALSE(ParseRealText("nan", '.'));
}

// The kinds move with the values: a becomes a string and b an integer.
TEST(ValuesTest, SwapExchangesKindsAndValues) {
  TValue a, b;
  a.SetInt(1);
  b.SetStr("x");
  SwapValues(a, b);
  EXPECT_EQ(a.Kind, kStr);
  EXPECT_EQ(a.Str, "x");
  EXPECT_EQ(b.Kind, kInt);
  EXPECT_EQ(b.Int, 1);
}

}  // namespace
}  // namespace kv::lang
