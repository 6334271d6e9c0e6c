// SPDX-License-Identifier: MIT

// The instrument and the simulated rig across restarts in the middle of a
// well: three relaunches in a row after power cuts (`end`) at awkward
// moments of the connection routine, and a restart after the process was
// killed outright.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "shared/le_bytes.h"
#include "sim/emulated_pm515.h"
#include "sim/rig_model.h"
#include "support/scenarios/watched_run.h"

namespace kvr::test {
namespace {

constexpr double kStart_m = 1500.0;

float field(const std::vector<uint8_t>& hs, uint32_t record, int k) {
  const size_t at = size_t{record} * 24 + static_cast<size_t>(k) * 4;
  return at + 4 <= hs.size() ? le::get_f32(&hs[at]) : 0.0f;
}

uint32_t index_of(const Moment& m) { return static_cast<uint32_t>(m.inst["YYY"][0].get<float>() * 10.0); }

// The rig time (to the hundredth) at which the demo rig has spent
// `into_s` in the first occurrence of `phase`.
double time_into(sim::RigPhase phase, double into_s) {
  sim::EmulatedPm515 board;
  sim::RigModel rig(board);
  double t = 0;
  while (!(rig.truth().phase == phase && rig.truth().phase_s >= into_s - 1e-9)) rig.advance_to(t += 0.01);
  return std::round(t * 100) / 100;
}

TEST(Relaunch, ThreeRelaunchesInARowAgreeWithTheRig) {
  TempDir dir;
  ASSERT_EQ(run_program(dir.path(), KVR_BINARY, {"--write-demo-setup"}).status, 0);
  // Power cuts while the loaded hook picks the string up off bottom, while
  // the empty hook goes up for the next joint, and while the bit is run
  // back to bottom; the last run drills on for twenty minutes.
  const std::vector<std::pair<double, std::string>> cuts = {
      {time_into(sim::RigPhase::kPickUp, 1.5), "pick_up"},
      {time_into(sim::RigPhase::kHoistEmpty, 2.5), "hoist_empty"},
      {time_into(sim::RigPhase::kRunToBottom, 5.0), "run_to_bottom"},
  };
  std::vector<Moment> all;
  std::vector<size_t> run_starts;
  double rig_t = 0, lost_min = 0, unknown_pump_s = 0, unknown_lag_m = 0;
  for (size_t r = 0; r <= cuts.size(); ++r) {
    const double until = r < cuts.size() ? cuts[r].first : rig_t + 1200;
    const WatchedRun run = watch(dir.path(), std::round((until - rig_t) * 100) / 100, 10);
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    const Moment& first = run.moments.front();
    const Moment& last = run.moments.back();
    if (r < cuts.size()) {
      EXPECT_EQ(last.rig["phase"], cuts[r].second) << "the cut fell where intended";
    }
    if (!all.empty()) {
      const Moment& before = all.back();
      // The rig went on from where it was, and so did the instrument.
      EXPECT_NEAR(first.rig["time_s"].get<double>(), before.rig["time_s"].get<double>() + 0.5, 1e-6);
      const double rig_moved = first.rig["hole_depth_m"].get<double>() - before.rig["hole_depth_m"].get<double>();
      const double inst_moved = first.inst["YYY"][0].get<double>() - before.inst["YYY"][0].get<double>();
      EXPECT_NEAR(inst_moved, rig_moved, 0.002) << "no jump in the hole depth at relaunch " << r;
      EXPECT_NEAR(first.inst["YYY"][2].get<double>(), first.rig["bit_depth_m"].get<double>(), 0.01)
          << "bit position right after relaunch " << r;
      // The step in progress at the cut had counted this drilling time in
      // memory only; the restart resumes the step and counts from there.
      lost_min += before.inst["KZJS"].get<double>();
      // Nor does the next start know the pump time of that step (its
      // drilling and stop time), which the lag depth walks through: at
      // most the rig's pumping since the last look in an earlier step.
      const uint32_t cut_index = index_of(before);
      auto earlier = std::find_if(all.rbegin(), all.rend(), [&](const Moment& m) { return index_of(m) < cut_index; });
      const double since_s = earlier == all.rend() ? 0.0 : earlier->rig["pumped_s"].get<double>();
      const double unknown_s = before.rig["pumped_s"].get<double>() - since_s;
      unknown_pump_s += unknown_s;
      // That time shifts the lag pointer by the hole drilled in it, at the
      // rates of the last half hour (the lag window).
      double rop_m_s = 0;
      for (size_t i = all.size() - 1;
           i > 0 && all[i].rig["time_s"].get<double>() > before.rig["time_s"].get<double>() - 1800; --i)
        if (all[i].rig["phase"] == "drilling" && all[i - 1].rig["phase"] == "drilling")
          rop_m_s = std::max(rop_m_s,
                             (all[i].rig["hole_depth_m"].get<double>() - all[i - 1].rig["hole_depth_m"].get<double>()) /
                                 (all[i].rig["time_s"].get<double>() - all[i - 1].rig["time_s"].get<double>()));
      unknown_lag_m += unknown_s * rop_m_s;
    }
    run_starts.push_back(all.size());
    all.insert(all.end(), run.moments.begin(), run.moments.end());
    rig_t = last.rig["time_s"].get<double>();
  }

  const Agreement a = positions_agree(all);
  EXPECT_LE(a.hole_excess, 0.0) << "hole depth off by " << a.hole_m << " m";
  EXPECT_LE(a.bit_excess, 0.0) << "bit position off by " << a.bit_m << " m";
  EXPECT_LE(a.hook_excess, 0.0) << "hook height off by " << a.hook_m << " m";
  EXPECT_EQ(a.lamp_mismatches, 0);

  // One history without a gap across the restarts.
  const std::vector<uint8_t> hs = history(dir.path());
  const uint32_t j0 = index_of(all.front()), j1 = index_of(all.back());
  ASSERT_GT(j1, j0 + 100);
  for (uint32_t j = j0 + 1; j <= j1; ++j) EXPECT_GT(field(hs, j, 0), 0.0f) << "drilling time of record " << j;

  // Drilling time over all runs against the rig's cutting time: as in one
  // unbroken run (the bit bounce of each connection, see the drilled
  // stretch), less what the steps in progress at the cuts had counted.
  double recorded_min = 0;
  for (uint32_t j = j0 + 1; j <= j1; ++j) recorded_min += field(hs, j, 0);
  const double inst_s =
      (recorded_min + all.back().inst["KZJS"].get<double>() - all.front().inst["KZJS"].get<double>() + lost_min) * 60.0;
  const double rig_s = all.back().rig["drilling_s"].get<double>() - all.front().rig["drilling_s"].get<double>();
  const int joints = all.back().rig["joints_drilled"].get<int>() - all.front().rig["joints_drilled"].get<int>();
  EXPECT_NEAR(inst_s - rig_s, (0.2 / 0.3 + 0.2 / 0.05) * joints, 0.5);

  // The lag depth: within one record and the pump ramps as in an unbroken
  // run (see the drilled stretch), and after a restart behind by the hole
  // drilled in the pump time the start-up could not know.
  const LagAgreement lag = lag_agrees(all, kStart_m + 0.1);
  EXPECT_GT(lag.compared, 50);
  EXPECT_LE(lag.worst_m, 0.15 + unknown_lag_m);
  std::printf(
      "[ figures  ] 3 relaunches over %.0f s of rig time: worst hole depth %.2f mm, bit %.2f mm, hook %.2f mm; "
      "drilling time %+.2f s against the rig beyond the bit bounce (%.2f s lost at the cuts); lag depth worst %.3f m "
      "(%.0f s of pump time unknown to the restarts, at most %.3f m)\n",
      rig_t, a.hole_m * 1000, a.bit_m * 1000, a.hook_m * 1000, inst_s - rig_s - (0.2 / 0.3 + 0.2 / 0.05) * joints,
      lost_min * 60, lag.worst_m, unknown_pump_s, unknown_lag_m);
}

// Killed outright (no `end`, no shut-down) at a moment nobody chose: the rig
// had saved its state at the last whole second of rig time, the
// instrument its positions at once. The restarted rig takes up the
// instrument's hook counter, so the two agree again within seconds.
TEST(Relaunch, AKilledProgramRestartsSecondsOfRigTimeApartAtMost) {
  TempDir dir;
  ASSERT_EQ(run_program(dir.path(), KVR_BINARY, {"--write-demo-setup"}).status, 0);
  { std::ofstream(dir / "forever.txt") << "100000 end\n"; }
  const RunResult killed =
      run_program(dir.path(), KVR_BINARY,
                  {"--display", "headless", "--clock", "virtual", "--rig", "drilling", "--script", "forever.txt"}, 0.6);
  ASSERT_EQ(killed.status, 128 + 9) << killed.err;

  const WatchedRun run = watch(dir.path(), 300, 10);
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  const Moment& first = run.moments.front();
  ASSERT_GT(first.rig["time_s"].get<double>(), 60) << "the killed run drilled for a while";
  // The rig restarts from the snapshot of the last whole second of rig
  // time, or of the second before when the kill tore the last one: within
  // two seconds of drilling (at most 35 m/h, 1.7 times that in a show's
  // drilling break: 3.4 cm) right after the start, the hook exactly as the
  // rig's.
  const double rewind_m = 2 * 35.0 * 1.7 / 3600 + 0.001;
  EXPECT_NEAR(first.inst["YYY"][0].get<double>(), first.rig["hole_depth_m"].get<double>(), rewind_m);
  EXPECT_NEAR(first.inst["YYY"][2].get<double>(), first.rig["bit_depth_m"].get<double>(), rewind_m);
  const std::vector<Moment> later(run.moments.begin() + 1, run.moments.end());
  const Agreement a = positions_agree(later);
  EXPECT_LE(a.hole_excess, 0.0) << "hole depth off by " << a.hole_m << " m";
  EXPECT_LE(a.bit_excess, 0.0) << "bit position off by " << a.bit_m << " m";
  EXPECT_LE(a.hook_excess, 0.0) << "hook height off by " << a.hook_m << " m";
  std::printf("[ figures  ] killed at %.1f s of rig time: hole depth %.2f mm apart right after the restart\n",
              first.rig["time_s"].get<double>() - 0.5,
              1000 * std::fabs(first.inst["YYY"][0].get<double>() - first.rig["hole_depth_m"].get<double>()));
}

}  // namespace
}  // namespace kvr::test
