// SPDX-License-Identifier: MIT

// Hook height: count → metres and back through the calibration table,
// including the tables interpolation cannot serve.
#include "acquisition/hook_height.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "shared/truncate.h"
#include "support/acquisition/sampling_rig.h"

namespace kvr::test {
namespace {

// An uneven, increasing table: about 3637 counts in the first metre.
State uneven_table() {
  State st;
  for (int i = 0; i < 36; ++i) st.JCBM[i] = 3637 * i + 13 * i * i;
  st.JCBM[4] += 1;  // an odd span 11028 … 14757 for the truncation case
  return st;
}

TEST(GETGG, UncalibratedTableGivesZeroForEveryCount) {
  State st;
  st.JCBM[35] = 9999;  // only JCBM[1] decides
  for (int32_t c : {std::numeric_limits<int32_t>::min(), -5, 0, 5, 123456, std::numeric_limits<int32_t>::max()}) {
    EXPECT_EQ(GETGG(st, c), 0.0) << c;
  }
}

struct CountCase {
  int32_t count;
  double metres;
};

TEST(GETGG, InterpolatesAndContinuesTheEndSlopes) {
  State st;
  linear_table(st);
  st.JCBM[34] = 34000;
  st.JCBM[35] = 34500;  // last metre only 500 counts
  const CountCase cases[] = {
      {0, 0.0},      {-1000, -1.0}, {-2500, -2.5},  // below the table: first metre's slope
      {7000, 7.0},   {3500, 3.5},   {1, 0.001},
      {34500, 35.0}, {35000, 36.0}, {34750, 35.5},  // above: last metre's slope
  };
  for (const CountCase& c : cases) EXPECT_DOUBLE_EQ(GETGG(st, c.count), c.metres) << c.count;
}

TEST(GETGG, FlatStretchGivesTheLowestHeightReachingTheCount) {
  State st;
  linear_table(st);
  for (int i = 5; i < 36; ++i) st.JCBM[i] = 1000 * (i - 1);  // JCBM[4] == JCBM[5] == 4000
  EXPECT_DOUBLE_EQ(GETGG(st, 4000), 4.0);
  EXPECT_DOUBLE_EQ(GETGG(st, 4500), 5.5);
}

TEST(GETGG, LastTwoEntriesEqualHoldTheHeightAt35m) {
  State st;
  linear_table(st);
  st.JCBM[35] = st.JCBM[34];
  EXPECT_DOUBLE_EQ(GETGG(st, st.JCBM[35]), 34.0);  // the table's own end
  EXPECT_DOUBLE_EQ(GETGG(st, st.JCBM[35] + 1), 35.0);
  EXPECT_DOUBLE_EQ(GETGG(st, std::numeric_limits<int32_t>::max()), 35.0);
  // The other direction agrees: any height above 35 m is the table's end.
  EXPECT_EQ(GETHHH(st, 40.0f), st.JCBM[35]);
}

TEST(GETGG, FirstEntryAboveZeroHoldsCountsBelowItAtZero) {
  State st;
  linear_table(st);
  st.JCBM[0] = 500;
  EXPECT_DOUBLE_EQ(GETGG(st, 1), 0.0);
  EXPECT_DOUBLE_EQ(GETGG(st, 250), 0.0);
  EXPECT_DOUBLE_EQ(GETGG(st, 500), 0.0);
  EXPECT_DOUBLE_EQ(GETGG(st, 750), 0.5);
  EXPECT_DOUBLE_EQ(GETGG(st, -1000), -1.0);
}

TEST(GETGG, NoTableGivesNaNOrInfinity) {
  std::mt19937 rng(515);
  std::uniform_int_distribution<int32_t> any(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  std::uniform_int_distribution<int32_t> few(-3, 3);
  for (int t = 0; t < 2000; ++t) {
    State st;
    // Half the tables from a handful of values (many equal neighbours),
    // half wholly random (decreasing, extreme).
    for (auto& e : st.JCBM) e = t % 2 ? any(rng) : few(rng);
    for (int k = 0; k < 20; ++k) {
      const int32_t count = k < 10 ? few(rng) : any(rng);
      const double g = GETGG(st, count);
      ASSERT_TRUE(std::isfinite(g)) << "table " << t << " count " << count;
    }
  }
}

struct HeightCase {
  float metres;
  int32_t count;
};

TEST(GETHHH, ConvertsHeightsToCountsTruncatingTowardZero) {
  const State st = uneven_table();
  const HeightCase cases[] = {
      {0.0f, 0},
      {35.0f, st.JCBM[35]},
      {-2.0f, -2 * st.JCBM[1]},
      {3.5f, 11028 + 1864},  // half of 3729, truncated
      {-0.5f, -(3650 / 2)},  // 3650 × −0.5 = −1825 exactly
      {-0.25f, -912},        // −912.5 toward zero
      {36.0f, st.JCBM[35] + (st.JCBM[35] - st.JCBM[34])},
      {7.0f, st.JCBM[7]},
  };
  for (const HeightCase& c : cases) EXPECT_EQ(GETHHH(st, c.metres), c.count) << c.metres;
}

TEST(GETHHH, NonFiniteAndHugeHeightsAreDefined) {
  const State st = uneven_table();
  EXPECT_EQ(GETHHH(st, std::numeric_limits<float>::quiet_NaN()), st.JCBM[0]);
  EXPECT_EQ(GETHHH(st, std::numeric_limits<float>::infinity()), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(GETHHH(st, -std::numeric_limits<float>::infinity()), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(GETHHH(st, 1e30f), std::numeric_limits<int32_t>::max());
}

TEST(HookCount, IsTheCountBeforeItIsHeldTo32Bits) {
  const State st = uneven_table();
  for (float m : {-0.25f, 0.0f, 3.5f, 35.0f, 36.0f, -1e6f, 1e6f})
    EXPECT_EQ(trunc32(hook_count(st, m)), GETHHH(st, m)) << m;
  EXPECT_EQ(hook_count(st, -0.25f), -912.0);
  EXPECT_EQ(hook_count(st, 3.5f), 11028.0 + 1864.0);
  // What an entry would ask of the counter, beyond its 32 bits either way.
  EXPECT_GT(hook_count(st, 1e30f), 2147483647.0);
  EXPECT_LT(hook_count(st, -1e30f), -2147483648.0);
}

TEST(HookHeight, CountToHeightAndBackIsWithinOnePulse) {
  const State st = uneven_table();
  for (int32_t c = -5000; c <= st.JCBM[35] + 5000; c += 37) {
    const float height = static_cast<float>(GETGG(st, c));  // as YYY[yyy::kHookHeight] holds it
    ASSERT_LE(std::abs(GETHHH(st, height) - c), 1) << c;
  }
}

}  // namespace
}  // namespace kvr::test
