// SPDX-License-Identifier: MIT

// Gas travels up the annulus in pumping time.
#include "sim/mud_returns.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kvr::sim {
namespace {

// Runs `seconds` at `flow` with gas_in from the bottom of a hole of
// depth_m, in 0.01 s steps.
void run(MudReturns& r, double seconds, double flow, double gas_in, double depth_m = 1000.0) {
  for (int i = 0; i < static_cast<int>(seconds * 100 + 0.5); ++i) r.step(0.01, flow, gas_in, depth_m);
}

TEST(MudReturns, GasArrivesAfterTheLagTimeOfPumping) {
  MudReturns r(2.0, 0.3);  // two minutes
  run(r, 10, 1.0, 0.3);
  run(r, 5, 1.0, 3.0);  // a show leaves the bit at 10 s
  run(r, 100, 1.0, 0.3);
  EXPECT_NEAR(r.arriving_pct(), 0.3, 1e-12) << "still the mud from before the show";
  run(r, 17, 1.0, 0.3);  // 132 s: the show is arriving
  EXPECT_NEAR(r.arriving_pct(), 3.0, 1e-12);
  run(r, 10, 1.0, 0.3);
  EXPECT_NEAR(r.arriving_pct(), 0.3, 1e-12);
}

TEST(MudReturns, TheReturnsTellTheDepthTheyLeftTheBottomAt) {
  MudReturns r(1.0, 0.2);
  EXPECT_TRUE(std::isnan(r.arriving_from_m())) << "the annulus starts with mud of unknown origin";
  run(r, 30, 1.0, 0.2, 1000.0);
  run(r, 30, 1.0, 0.2, 1000.5);
  run(r, 15, 1.0, 0.2, 1001.0);
  EXPECT_DOUBLE_EQ(r.arriving_from_m(), 1000.0) << "pumped 75 s: the mud of 15 s arrives";
  run(r, 30, 1.0, 0.2, 1001.0);
  EXPECT_DOUBLE_EQ(r.arriving_from_m(), 1000.5) << "pumped 105 s: the mud of 45 s arrives";
}

TEST(MudReturns, NothingMovesWithThePumpsOffAndHalfFlowTakesTwiceAsLong) {
  MudReturns r(1.0, 0.2);
  run(r, 3, 1.0, 5.0);
  run(r, 600, 0.0, 0.2);  // pumps off for ten minutes
  EXPECT_NEAR(r.arriving_pct(), 0.2, 1e-12);
  run(r, 100, 0.5, 0.2);  // 53 s of pumping in all
  EXPECT_NEAR(r.arriving_pct(), 0.2, 1e-12);
  run(r, 20, 0.5, 0.2);  // 63 s: the show is arriving
  EXPECT_NEAR(r.arriving_pct(), 5.0, 1e-12);
}

}  // namespace
}  // namespace kvr::sim
