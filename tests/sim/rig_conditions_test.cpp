// SPDX-License-Identifier: MIT

// The conditions a script puts on the simulated rig to try the alarms: a
// gas show of a given peak and length, the returns rising or falling at a
// steady pump rate, the driller's weight on bit, and the way back to
// normal. Read in the rig's truth.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/emulated_pm515.h"
#include "sim/rig_model.h"

namespace kvr::sim {
namespace {

struct Rig {
  EmulatedPm515 board;
  RigModel rig{board};
  double t = 0;
  const RigTruth& at(double seconds) {
    t += seconds;
    rig.advance_to(t);
    return rig.truth();
  }
};

TEST(RigConditions, AGasShowRisesToItsPeakAndFallsBackOverItsLength) {
  Rig r;
  const double before = r.at(10).gas_pct;
  r.rig.gas_show(3.5, 40);
  double peak = 0, peak_at = 0;
  for (int i = 1; i <= 50; ++i) {
    const double gas = r.at(1).gas_pct;
    if (gas > peak) {
      peak = gas;
      peak_at = i;
    }
  }
  EXPECT_NEAR(peak, 3.5, 0.02);
  EXPECT_NEAR(peak_at, 20, 1);
  EXPECT_NEAR(r.at(0.01).gas_pct, before, 0.2) << "over after its 40 s";
}

TEST(RigConditions, TheReturnsRiseOrFallAtASteadyPumpRateUntilNormal) {
  Rig r;
  const double flow = r.at(10).flow_pct;
  r.rig.kick();
  EXPECT_NEAR(r.at(20).flow_pct, flow * (1 + 20 * RigModel::kReturnsChange_per_s), 0.01);
  EXPECT_NEAR(r.at(200).flow_pct, flow * (1 + RigModel::kKickMost), 0.01);
  r.rig.normal();
  EXPECT_NEAR(r.at(100).flow_pct, flow, 0.01);
  r.rig.losses();
  EXPECT_NEAR(r.at(200).flow_pct, flow * (1 + RigModel::kLossesMost), 0.01);
  r.rig.normal();
  EXPECT_NEAR(r.at(200).flow_pct, flow, 0.01);
}

TEST(RigConditions, TheDrillersWeightOnBitIsAtMostWhatTheStringWeighs) {
  Rig r;
  r.rig.driller_wob(260);
  EXPECT_NEAR(r.at(60).wob_kN, 260, 0.5);
  r.rig.driller_wob(10000);
  EXPECT_NEAR(r.at(200).wob_kN, RigModel::string_weight_kN(r.rig.truth().bit_depth_m), 1.0);
  r.rig.normal();
  EXPECT_LE(r.at(60).wob_kN, 150.0);
  // No weight at all: the bit stands on bottom and cuts nothing.
  r.rig.driller_wob(0);
  const double depth = r.at(60).hole_depth_m;
  EXPECT_EQ(r.at(60).hole_depth_m, depth);
}

}  // namespace
}  // namespace kvr::sim
