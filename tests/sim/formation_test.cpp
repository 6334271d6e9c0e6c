// SPDX-License-Identifier: MIT

// The simulated rock column: reproducible, varied, with gas shows.
#include "sim/formation.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kvr::sim {
namespace {

// Samples Formation along depth and checks its answers against each other and against broad
// limits. Two columns with the same seed and top must agree at each sampled depth even when one
// was asked far ahead first, so answers may not depend on earlier queries. The other tests scan
// fixed seeds for drilling rates and gas.
TEST(Formation, SameSeedSameWellWhateverTheQueryOrder) {
  Formation a(7, 1500.0), b(7, 1500.0);
  (void)b.gas_pct(1900.0);  // b is asked far ahead first
  for (double d = 1500.0; d < 1800.0; d += 0.37) {
    ASSERT_DOUBLE_EQ(a.rop_m_per_h(d), b.rop_m_per_h(d)) << d;
    ASSERT_DOUBLE_EQ(a.gas_pct(d), b.gas_pct(d)) << d;
  }
}

TEST(Formation, RateOfPenetrationVariesAndSlowsWithDepth) {
  Formation f(1, 1000.0);
  // Averages over 300 m in 0.1 m steps, so single layers even out, and checks the spread within
  // that window as well.
  auto mean_rop = [&](double top) {
    double sum = 0, lo = 1e9, hi = 0;
    int n = 0;
    for (double d = top; d < top + 300.0; d += 0.1, ++n) {
      const double r = f.rop_m_per_h(d);
      sum += r;
      lo = std::min(lo, r);
      hi = std::max(hi, r);
    }
    EXPECT_GT(hi / lo, 1.8) << "layers drill at different rates";
    return sum / n;
  };
  const double shallow = mean_rop(1000.0);
  const double deep = mean_rop(3500.0);
  EXPECT_GT(shallow, 15.0);
  EXPECT_LT(shallow, 40.0);
  EXPECT_LT(deep, shallow * 0.75);
}

TEST(Formation, GasShowsStandOutOfTheBackground) {
  Formation f(1, 1500.0);
  int shows = 0;
  bool in_show = false;
  double peak = 0, lowest = 1e9;
  for (double d = 1500.0; d < 1700.0; d += 0.05) {
    const double gas = f.gas_pct(d);
    const double above = gas - f.background_gas_pct(d);
    lowest = std::min(lowest, gas);
    peak = std::max(peak, gas);
    // Counts a show only where the excess first passes 0.3, so the many samples inside one show
    // add one.
    if (above > 0.3 && !in_show) ++shows;
    in_show = above > 0.3;
  }
  EXPECT_GE(shows, 5) << "a show every few tens of metres";
  EXPECT_GT(lowest, 0.1);
  EXPECT_LT(peak, 4.0) << "below the catalytic sensor's over-limit question";
}

}  // namespace
}  // namespace kvr::sim
