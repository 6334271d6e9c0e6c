// Gas travels up the annulus in pumping time.
#include "sim/mud_returns.h"

#include <gtest/gtest.h>

namespace kvr::sim {
namespace {

// Runs `seconds` at `flow` with gas_in, in 0.01 s steps.
void run(MudReturns& r, double seconds, double flow, double gas_in) {
  for (int i = 0; i < static_cast<int>(seconds * 100 + 0.5); ++i) r.step(0.01, flow, gas_in);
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
