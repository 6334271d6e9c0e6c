// SPDX-License-Identifier: MIT

// One hour on the simulated rig, in-process so that the simulator's truth
// can be set beside what the instrument shows: the instrument (main loop,
// auto rules, sampling, history, CMOS file) runs on a virtual clock over the
// emulated board that the rig model drives, set up as `kvr
// --write-demo-setup` leaves a working directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "operator/instrument.h"
#include "platform/file_cmos.h"
#include "platform/headless_display.h"
#include "platform/virtual_clock.h"
#include "sim/emulated_pm515.h"
#include "sim/rig_model.h"
#include "support/run_kvr.h"

namespace kvr::test {
namespace {

constexpr double kHour_s = 3600.0;
constexpr double kNominalFlow_pct = 62.0;  // the rig's return flow with the pumps at full rate

// What one poll pass saw: the rig after it moved on to the pass's time,
// and the instrument as its previous sampling cycle left it.
struct PassRecord {
  double hole_m = 0;         // the rig's true hole depth
  double hook_m = 0;         // the rig's true hook height
  int64_t encoder = 0;       // the rig's net encoder count
  double pumped_s = 0;       // the rig's pumping time so far, at full-flow rate
  float YYY0 = 0, YYY1 = 0;  // the instrument's hole depth and lag depth
  int32_t HHH = 0;           // the instrument's hook counter
  uint16_t lstcd = 0;        // the instrument's lag pointer
};

// Metres of hook travel per encoder pulse at a hook height, on the table.
double pulse_travel_m(const State& st, double hook_m) {
  const auto i = static_cast<size_t>(std::clamp(std::floor(hook_m), 0.0, 34.0));
  return 1.0 / (st.JCBM[i + 1] - st.JCBM[i]);
}

TEST(RigHour, HoleDepthFollowsTheRigAndLagDepthTrailsByTheLagTime) {
  TempDir dir;
  const RunResult setup = run_program(dir.path(), KVR_BINARY, {"--write-demo-setup"});
  ASSERT_EQ(setup.status, 0) << setup.err;
  const sim::RigConfig config;  // the rig the program's set-up was written for

  VirtualClock clock(date_time(2024, 3, 15, 9, 5, 7));
  HeadlessDisplay display;
  sim::EmulatedPm515 board;
  sim::RigModel rig(board, config);
  std::string error;
  auto cmos = FileCmos::open(dir / "cmos.bin", &error);
  ASSERT_TRUE(cmos) << error;
  Instrument inst(Platform{clock, display, board, *cmos, dir.path(), std::nullopt});

  std::vector<PassRecord> passes;
  passes.reserve(static_cast<size_t>(kHour_s * 100) + 1000);
  double pumped_s = 0;
  inst.host.add_pass_hook([&] { rig.advance_to(clock.seconds_since_start()); });
  inst.host.add_pass_hook([&] {
    const sim::RigTruth& t = rig.truth();
    pumped_s += 0.01 * t.flow_pct / kNominalFlow_pct;
    passes.push_back({t.hole_depth_m, t.hook_height_m, t.encoder_count, pumped_s, inst.st.YYY[yyy::kHoleDepth],
                      inst.st.YYY[yyy::kLagDepth], inst.st.HHH, inst.st.lstcd});
    // The operator ends the program with the right button after an hour.
    if (clock.seconds_since_start() >= kHour_s) inst.input.buttons = kMouseRight;
    // A dialog that nobody answers would hold the main loop: give up.
    if (clock.seconds_since_start() > kHour_s + 60) throw std::runtime_error("the main loop did not end");
  });

  ASSERT_FALSE(inst.start());
  inst.run();
  inst.shut_down();
  ASSERT_GE(clock.seconds_since_start(), kHour_s);
  EXPECT_GE(rig.truth().joints_drilled, 1);

  // Pass k saw the rig at k and the instrument after cycle k − 1. The
  // counter driver hands on the middle one of its last three readings (its
  // guard against torn reads), so the hook counter cycle k − 1 formed holds
  // the pulses up to pass k − 2, and the positions of cycle k − 1 come from
  // the hook counter of cycle k − 2: the rig of pass k − 3.
  double worst_depth_m = 0, worst_depth_pulses = 0, pulse_at_worst_m = 0;
  long hook_mismatches = 0;
  for (size_t k = 3; k < passes.size(); ++k) {
    const PassRecord& seen = passes[k - 3];
    const double diff = std::fabs(passes[k].YYY0 - seen.hole_m);
    const double travel = pulse_travel_m(inst.st, seen.hook_m);
    if (diff / travel > worst_depth_pulses) {
      worst_depth_pulses = diff / travel;
      worst_depth_m = diff;
      pulse_at_worst_m = travel;
    }
    hook_mismatches += passes[k].HHH != passes[k - 2].encoder;
  }
  EXPECT_EQ(hook_mismatches, 0) << "the hook counter lost or gained pulses";
  // The depth is the difference of two hook heights, each known to a
  // pulse: the count is a whole number at the reference and now, and each
  // entry of the table is the pulse during which its metre is reached.
  // A single-precision depth near 1500 m adds up to 0.06 mm of rounding,
  // the 0.00001 m truncations 0.02 mm.
  EXPECT_LE(worst_depth_pulses, 2.0 + 1e-4 / pulse_at_worst_m);

  // The lag depth: the hole depth of the moment from which as much
  // pumping as the lag time has passed. Compared on every pass from the
  // first one on which the pointer has walked up from the empty history
  // below the start depth and shows a lag depth.
  const double lag_s = config.lag_time_min * 60;
  const uint16_t start_record = static_cast<uint16_t>(config.start_depth_m * 10);
  size_t first = 1;
  while (first < passes.size() && (passes[first - 1].pumped_s < lag_s || passes[first].lstcd <= start_record ||
                                   passes[first].YYY1 < config.start_depth_m))
    ++first;
  const double lag_from_s = static_cast<double>(first) / 100;
  double worst_lag_m = 0, sum_lag_m = 0;
  long compared = 0;
  for (size_t k = first; k < passes.size(); ++k) {
    const PassRecord& now = passes[k - 1];  // the cycle whose lag depth pass k saw
    const auto then = std::lower_bound(passes.begin(), passes.end(), now.pumped_s - lag_s,
                                       [](const PassRecord& p, double v) { return p.pumped_s < v; });
    const double diff = passes[k].YYY1 - then->hole_m;
    worst_lag_m = std::max(worst_lag_m, std::fabs(diff));
    sum_lag_m += diff;
    ++compared;
  }
  ASSERT_GT(compared, 0) << "the lag pointer never reached the drilled history";
  // The pointer walks up the empty records below the start depth at one
  // per cycle (150 s for 1500 m) once the lag time has been pumped.
  EXPECT_LE(lag_from_s, (config.lag_time_min + 5) * 60);
  // Within one record. The instrument counts pump time whole from the
  // flow thresholds of the auto rules while the mud moves with the flow,
  // so each pump stop and start in the window shifts it by a few seconds
  // of drilling.
  EXPECT_LE(worst_lag_m, 0.1);

  std::printf(
      "[ figures  ] hole depth: worst %.3f mm = %.2f pulses of %.3f mm; lag depth from T %.0f s: "
      "worst %.3f m, mean %+.3f m; drilled %.2f m with %d connection(s)\n",
      worst_depth_m * 1000, worst_depth_pulses, pulse_at_worst_m * 1000, lag_from_s, worst_lag_m,
      sum_lag_m / static_cast<double>(compared), rig.truth().hole_depth_m - config.start_depth_m,
      rig.truth().joints_drilled);
}

}  // namespace
}  // namespace kvr::test
