// Rounding: halves to the even neighbour in every rounding mode, and MulDiv.
#include <gtest/gtest.h>

#include <cfenv>
#include <climits>
#include <cmath>
#include <limits>

#include "platform/Rounding.h"

namespace kv {
namespace {

TEST(RoundingTest, HalvesGoToTheEvenNeighbourInEveryRoundingMode) {
  struct Case {
    double v;
    int want;
  };
  // Values outside the int range, including infinities, saturate at INT_MAX or INT_MIN, and NaN
  // gives 0.
  const Case cases[] = {
      {0.5, 0},
      {1.5, 2},
      {2.5, 2},
      {3.5, 4},
      {-0.5, 0},
      {-1.5, -2},
      {-2.5, -2},
      {254.5, 254},
      {255.5, 256},
      {0.49999999999999994, 0},  // the largest double below one half
      {2.5000000000000004, 3},   // just above a half
      {-2.4999999999999996, -2},
      {1.25, 1},
      {-1.75, -2},
      {7, 7},
      {2147483646.5, 2147483646},
      {1e300, INT_MAX},
      {-1e300, INT_MIN},
      {std::numeric_limits<double>::infinity(), INT_MAX},
      {-std::numeric_limits<double>::infinity(), INT_MIN},
      {std::nan(""), 0},
  };
  // The rounding mode is floating-point state shared by the whole process, so it is saved here and
  // put back after the loop.
  const int saved = std::fegetround();
  // Every case is checked under each of the four modes, so RoundEven must give the same result
  // whatever the current mode is; for example, 2.5 gives 2 even under FE_UPWARD.
  for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << c.v);
      EXPECT_EQ(RoundEven(c.v), c.want);
    }
  }
  std::fesetround(saved);
}

TEST(RoundingTest, MulDivRoundsHalvesAwayFromZeroInSixtyFourBits) {
  struct Case {
    int a, b, c, want;
  };
  // The product is kept in 64 bits, so INT_MAX * INT_MAX / INT_MAX gives INT_MAX. Halves round
  // away from zero: 5 * 1 / 2 = 2.5 gives 3, and 2 / 3 gives 1. A result beyond int, as with
  // INT_MAX * 2, or a divisor of 0 gives -1.
  const Case cases[] = {
      {5, 1, 2, 3},
      {-5, 1, 2, -3},
      {5, 1, -2, -3},
      {-5, -1, -2, -3},
      {7, 1, 2, 4},
      {1, 1, 3, 0},
      {2, 1, 3, 1},
      {-2, 1, 3, -1},
      {-1, 1, 3, 0},
      {8, 11, 4, 22},
      {12, 96, 72, 16},
      {9, 96, 72, 12},
      {INT_MAX, 2, 2, INT_MAX},
      {INT_MIN, 3, 3, INT_MIN},
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
      {INT_MAX, 2, 1, -1},
      {INT_MIN, -1, 1, -1},
      {INT_MIN, 1, -1, -1},
      {3, 4, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " * " << c.b << " / " << c.c);
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.want);
  }
}

}  // namespace
}  // namespace kv
