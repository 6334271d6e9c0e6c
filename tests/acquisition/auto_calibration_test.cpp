// SPDX-License-Identifier: MIT

// The calibration table computed from the drum and wire-line geometry:
// the worked example, the shape of a whole table, and the parameters that
// cannot give one.
#include "acquisition/auto_calibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kvr {
namespace {

const DrumLine kExample{500, 1000, 25, 10, 600, 0};

TEST(AutoCalibration, WorkedExample) {
  // First layer: 40 wraps of 600 pulses, each pulse lifting the hook
  // 2 × 3.1416 × 262.5 / 600 / 10 = 0.27489 mm; the metre is reached
  // during pulse 3637 (counted from 0).
  const auto t = auto_adj_table(kExample);
  ASSERT_TRUE(t);
  EXPECT_EQ((*t)[0], 0);
  EXPECT_EQ((*t)[1], 3637);
  const double first_step = 2.0 * 3.1416 * 262.5 / 600 / 10;
  for (int M = 1; M <= 6; ++M)  // 6.6 m fit on the first layer
    EXPECT_NEAR((*t)[M], std::ceil(1000.0 * M / first_step) - 1, 1) << M;
  // On the second layer the line lies 0.866 × 25 mm further out.
  const double second_step = 2.0 * 3.1416 * (0.866 * 25 + 262.5) / 600 / 10;
  EXPECT_NEAR((*t)[9] - (*t)[8], 1000.0 / second_step, 1);
  for (int M = 1; M <= 35; ++M) EXPECT_GT((*t)[M], (*t)[M - 1]) << M;
}

TEST(AutoCalibration, WrapsAlreadyWoundStartOnAHigherLayer) {
  DrumLine p = kExample;
  p.w0 = 40;  // one full layer on the drum at the zero mark
  const auto t = auto_adj_table(p);
  ASSERT_TRUE(t);
  const double second_step = 2.0 * 3.1416 * (0.866 * 25 + 262.5) / 600 / 10;
  EXPECT_NEAR((*t)[1], std::ceil(1000.0 / second_step) - 1, 1);
  EXPECT_LT((*t)[1], 3637);
}

TEST(AutoCalibration, StepsJustUnderAMetreFillEveryEntry) {
  // One pulse a revolution on a drum whose line centre goes round in
  // 999.9 mm: every pulse but the odd one reaches the next metre.
  const double radius = 999.9 / (2.0 * 3.1416);
  DrumLine p{static_cast<float>(2 * radius - 1), 100000, 1, 1, 1, 0};
  const auto t = auto_adj_table(p);
  ASSERT_TRUE(t);
  for (int M = 1; M <= 35; ++M) EXPECT_EQ((*t)[M], M) << M;
}

TEST(AutoCalibration, ParametersThatCannotGiveATable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* why;
    DrumLine p;
  } cases[] = {
      {"no wire-line diameter", {500, 1000, 0, 10, 600, 0}},
      {"drum length below 1e-07", {500, 5e-8f, 25, 10, 600, 0}},
      {"no lines", {500, 1000, 25, 0, 600, 0}},
      {"no resolution", {500, 1000, 25, 10, 0, 0}},
      {"negative resolution", {500, 1000, 25, 10, -600, 0}},
      {"negative line count", {500, 1000, 25, -10, 600, 0}},
      {"both negative", {500, 1000, 25, -10, -600, 0}},
      {"drum shorter than one wrap", {500, 20, 25, 10, 600, 0}},
      {"a metre or more a pulse", {500000, 1000, 25, 1, 1, 0}},
      {"line centre inside the axis", {-1000, 1000, 25, 10, 600, 0}},
      {"drum diameter not a number", {nan, 1000, 25, 10, 600, 0}},
      {"more pulses than the walk takes", {500, 1000, 25, 100, 1e7f, 0}},
  };
  for (const Case& c : cases) EXPECT_FALSE(auto_adj_table(c.p)) << c.why;
}

}  // namespace
}  // namespace kvr
