/*
 * Pins down two different rounding rules and the comparisons with tolerance. Round sends halves to
 * the even neighbour and gives a 64-bit integer, while FRound sends them away from zero at a
 * chosen decimal digit and stays a double. Both raise EMathError for input they cannot handle
 * instead of returning a number.
 */
#include "base/math_utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace base {
namespace {

TEST(RoundTest, HalvesGoToTheEvenNeighbour) {
  struct TCase {
    double Value;
    std::int64_t Expected;
  };
  // 0.49999999999999994 is the largest double below one half. Adding 0.5 and cutting off would
  // give 1, because the sum itself rounds up to 1.0.
  const std::vector<TCase> cases = {
      {0.5, 0},
      {1.5, 2},
      {2.5, 2},
      {-2.5, -2},
      {-0.5, 0},
      {3.5, 4},
      {3.7, 4},
      {-3.7, -4},
      {0.49999999999999994, 0},
      {1e15 + 0.5, 1000000000000000},
      {-9223372036854775808.0, std::numeric_limits<std::int64_t>::min()},
  };
  for (const auto& c : cases) EXPECT_EQ(Round(c.Value), c.Expected) << c.Value;
  // 9.3e18 lies past the 64-bit limit of about 9.22e18. Converting such a double to an integer is
  // undefined in C++, so the range has to be checked first.
  for (const double bad :
       {std::nan(""), std::numeric_limits<double>::infinity(), 9.3e18, -9.3e18}) {
    EXPECT_THROW(Round(bad), EMathError) << bad;
  }
}

TEST(FRoundTest, HalvesGoAwayFromZeroDespiteRepresentationError) {
  struct TCase {
    double Value;
    int Digits;
    double Expected;
  };
  // 1.005 is stored a little below its decimal value, and times 100 it gives 100.49999999999999,
  // which plain rounding would turn into 1.0. Negative digits round left of the point: -2 takes
  // 1250 to 1300.
  const std::vector<TCase> cases = {
      {2.675, 2, 2.68},
      {1.005, 2, 1.01},
      {-1.005, 2, -1.01},
      {1.0049, 2, 1.0},
      {2.5, 0, 3},
      {-2.5, 0, -3},
      {0.0005, 3, 0.001},
      {1.23456, 3, 1.235},
      {0.1 + 0.2, 4, 0.3},
      {1234567.00005, 4, 1234567.0001},
      {123456789.12345, 4, 123456789.1235},
      {1250, -2, 1300},
      {1249.9, -2, 1200},
      {1e15, 3, 1e15},  // nothing left to round at this scale
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FRound(c.Value, c.Digits), c.Expected) << c.Value << " to " << c.Digits;
  }
  const double zero = FRound(-0.0001, 2);
  EXPECT_EQ(zero, 0.0);
  // -0.0 compares equal to 0.0, so the sign bit needs its own check.
  EXPECT_FALSE(std::signbit(zero));
  // Without the epsilon a value stored a little below the half still rounds up; one clearly
  // below it does not.
  EXPECT_EQ(FRound(1.005, 2, 0), 1.01);
  EXPECT_EQ(FRound(1.00499, 2, 0), 1.0);
}

TEST(FRoundTest, RefusesWhatCannotBeRounded) {
  EXPECT_THROW(FRound(std::nan(""), 2), EMathError);
  EXPECT_THROW(FRound(std::numeric_limits<double>::infinity(), 2), EMathError);
  EXPECT_THROW(FRound(1, 16), EMathError);
  EXPECT_THROW(FRound(1, -16), EMathError);
  // At 4 digits 1e17 scales to 1e21, beyond a 64-bit integer; 1e15 at 3 digits scales to 1e18 and
  // is accepted above.
  EXPECT_THROW(FRound(1e17, 4), EMathError);
}

TEST(FRoundTest, ToStrHasNoTrailingZeros) {
  EXPECT_EQ(FRoundToStr(2.675, 2, 1e-12), "2.68");
  EXPECT_EQ(FRoundToStr(3.0, 4, 1e-12), "3");
  EXPECT_EQ(FRoundToStr(0.1 + 0.2, 3, 1e-12), "0.3");
  EXPECT_EQ(FRoundToStr(-1234.56789, 3, 1e-12), "-1234.568");
}

TEST(MathUtilsTest, ComparisonsWithTolerance) {
  EXPECT_TRUE(SameValue(1.0, 1.0 + 1e-13));
  EXPECT_FALSE(SameValue(1.0, 1.0 + 1e-11));
  EXPECT_TRUE(SameValue(1e6, 1e6 + 1e-7));  // default tolerance scales with the magnitude
  EXPECT_TRUE(SameValue(1, 1.001, 0.01));
  EXPECT_FALSE(SameValue(1, 1.1, 0.01));
  EXPECT_TRUE(IsZero(1e-13));
  EXPECT_FALSE(IsZero(1e-11));
  // 0.0005 passes only because of the wider tolerance given; the default already refuses 1e-11.
  EXPECT_TRUE(IsZero(0.0005, kGeomTolerance));
  EXPECT_EQ(Sign(-3.0), -1);
  EXPECT_EQ(Sign(0.0), 0);
  EXPECT_EQ(Sign(2.0), 1);
}

}  // namespace
}  // namespace base
