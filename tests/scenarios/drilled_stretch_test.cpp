// SPDX-License-Identifier: MIT

// An hour and forty minutes on the simulated rig through the automation
// interface: joints drilled down, connections made (string in the slips,
// pumps off, a joint added, back to bottom), with the instrument's hole
// depth, bit position, hook height, lamps, drilling times, records and lag
// depth set beside the rig's ground truth.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "shared/le_bytes.h"
#include "support/scenarios/watched_run.h"

namespace kvr::test {
namespace {

constexpr double kStart_m = 1500.0;  // where the demo set-up's rig starts drilling

float field(const std::vector<uint8_t>& hs, uint32_t record, int k) {
  const size_t at = size_t{record} * 24 + static_cast<size_t>(k) * 4;
  return at + 4 <= hs.size() ? le::get_f32(&hs[at]) : 0.0f;
}

uint32_t index_of(const Moment& m) { return static_cast<uint32_t>(m.inst["YYY"][0].get<float>() * 10.0); }

TEST(DrilledStretch, TheInstrumentAgreesWithTheRigThroughConnections) {
  TempDir dir;
  ASSERT_EQ(run_program(dir.path(), KVR_BINARY, {"--write-demo-setup"}).status, 0);
  const WatchedRun run = watch(dir.path(), 6000, 10);
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  const auto& first = run.moments.front();
  const auto& last = run.moments.back();
  const int connections = last.rig["joints_drilled"].get<int>() - first.rig["joints_drilled"].get<int>();
  ASSERT_GE(connections, 2) << "the stretch must hold connections";

  const Agreement a = positions_agree(run.moments);
  EXPECT_LE(a.hole_excess, 0.0) << "hole depth off by " << a.hole_m << " m";
  EXPECT_LE(a.bit_excess, 0.0) << "bit position off by " << a.bit_m << " m";
  EXPECT_LE(a.hook_excess, 0.0) << "hook height off by " << a.hook_m << " m";
  EXPECT_EQ(a.lamp_mismatches, 0) << "the hook-loaded and pump lamps follow the settled rig";

  // Every 0.1 m drilled has its record, written once, and nothing beyond.
  const std::vector<uint8_t> hs = history(dir.path());
  const uint32_t j0 = index_of(first), j1 = index_of(last);
  ASSERT_GT(j1, j0 + 200);
  float lag_before = field(hs, j0, 3);
  for (uint32_t j = j0 + 1; j <= j1; ++j) {
    EXPECT_GT(field(hs, j, 0), 0.0f) << "drilling time of record " << j;
    EXPECT_GE(field(hs, j, 3), lag_before) << "the lag depth of record " << j << " went back";
    EXPECT_LT(field(hs, j, 3), j / 10.0f) << "record " << j;
    EXPECT_NEAR(field(hs, j, 2), 62.0f, 3.0f) << "return flow of record " << j;
    EXPECT_GT(field(hs, j, 4), 400.0f) << "hook load of record " << j;
    lag_before = field(hs, j, 3);
  }
  for (uint32_t j = j1 + 1; j < j1 + 100; ++j) EXPECT_EQ(field(hs, j, 0), 0.0f) << "record " << j;

  // Drilling time: what the records and the running step add up to since
  // the first look, against the time the rig's bit was cutting. The
  // instrument counts as drilling whatever happens with the bit within the
  // bit-bounce tolerance (0.2 m) of bottom, hook loaded and pumps on: the
  // first 0.2 m of picking up at 0.3 m/s (0.67 s) and the last 0.2 m of
  // running back to bottom at 0.05 m/s (4 s) of every connection, which
  // the rig does not count as cutting. Beyond that the two agree to a few
  // passes once the bit is back on bottom.
  constexpr double kPerConnection_s = 0.2 / 0.3 + 0.2 / 0.05;
  double worst_s = 0;
  double recorded_min = 0;
  uint32_t written = j0;
  for (const Moment& m : run.moments) {
    for (; written < index_of(m); ++written) recorded_min += field(hs, written + 1, 0);
    const double inst_s = (recorded_min + m.inst["KZJS"].get<double>() - first.inst["KZJS"].get<double>()) * 60.0;
    const double rig_s = m.rig["drilling_s"].get<double>() - first.rig["drilling_s"].get<double>();
    const int joints = m.rig["joints_drilled"].get<int>() - first.rig["joints_drilled"].get<int>();
    const double diff_s = inst_s - rig_s;
    EXPECT_GE(diff_s, -0.25) << "at " << m.t_s << " s";
    EXPECT_LE(diff_s, kPerConnection_s * (joints + 1) + 0.25) << "at " << m.t_s << " s";
    if (m.rig["phase"] == "drilling" && m.rig["phase_s"].get<double>() > 10) {
      worst_s = std::max(worst_s, std::fabs(diff_s - kPerConnection_s * joints));
      EXPECT_NEAR(diff_s, kPerConnection_s * joints, 0.25) << "back on bottom at " << m.t_s << " s";
    }
  }

  // The interval's drilling time (what each drilling report prints): the
  // sum of the last whole metre's ten records.
  for (const Moment& m : run.moments) {
    const uint32_t boundary = index_of(m) / 10 * 10;
    if (boundary < j0 + 10) continue;
    double sum = 0;
    for (uint32_t j = boundary - 9; j <= boundary; ++j) sum += field(hs, j, 0);
    ASSERT_NEAR(m.inst["YYY"][12].get<double>(), sum, 1e-4) << "at " << m.t_s << " s";
  }

  // Lag depth against the true bottoms-up depth, once the returns come
  // from the hole drilled here. Within one record (0.1 m: the instrument
  // spreads a step's pump time evenly over its 0.1 m) plus what the pump
  // lamp's thresholds make of the pump ramps: the instrument counts whole
  // pump time from 20 % flow up and down to 10 %, the mud moves with the
  // flow, so each stop and start of the pumps puts it about 12 s of mud
  // travel ahead, some 5 cm of hole at these rates.
  const LagAgreement lag = lag_agrees(run.moments, kStart_m + 0.1);
  ASSERT_GT(lag.compared, 300);
  EXPECT_LE(lag.worst_m, 0.15);

  std::printf(
      "[ figures  ] %.0f s, %.2f m drilled, %d connections: worst hole depth %.2f mm, bit %.2f mm, hook %.2f mm; "
      "drilling time beyond the connections' bit bounce worst %.2f s; lag depth worst %.3f m, mean %+.3f m over %ld "
      "looks\n",
      last.rig["time_s"].get<double>() - first.rig["time_s"].get<double>(),
      last.rig["hole_depth_m"].get<double>() - first.rig["hole_depth_m"].get<double>(), connections, a.hole_m * 1000,
      a.bit_m * 1000, a.hook_m * 1000, worst_s, lag.worst_m, lag.mean_m, lag.compared);
}

}  // namespace
}  // namespace kvr::test
