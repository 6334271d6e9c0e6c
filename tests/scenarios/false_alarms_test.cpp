// SPDX-License-Identifier: MIT

// No false alarms: hours of normal drilling on the simulated rig, with its
// connections (off bottom, pumps stopped and started, the string in the
// slips) and its gas, against the demo's limits with the gas limit above
// every show the rock holds (4 %), raise nothing. The benchmark
// kvr_bench_alarms runs the same over a day; here three hours (one under
// the sanitizers).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "support/alarm_world.h"
#include "support/sanitizers.h"

namespace kvr::test {
namespace {

constexpr double kHours = kUnderAsan ? 1 : 3;

TEST(FalseAlarms, NoneInHoursOfDrillingWithConnections) {
  TempDir dir(in_memory_temp_base());
  write_demo(dir.path());
  set_alarm_row(dir.path(), ad::kGasAlarm, {4.0f, 0.0f});
  const double end_s = kHours * 3600;
  Script s;
  s.at(0, "truth", "start.json").at(end_s, "truth", "end.json").at(end_s, "dump", "end-dump.json");
  s.at(end_s + 0.5, "end");
  const auto t0 = std::chrono::steady_clock::now();
  const RunResult r = run_rig(dir.path(), s.text());
  const double wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ASSERT_EQ(r.status, 0) << r.err;
  const auto start = read_json(dir / "start.json"), end = read_json(dir / "end.json");
  const int connections = end["joints_drilled"].get<int>() - start["joints_drilled"].get<int>();
  const bool logged = std::filesystem::exists(dir / "alarms.log");
  std::printf("[ figures  ] %.0f h of drilling in %.1f s: %.1f m, %d connections, %zu alarm events\n", kHours, wall_s,
              end["hole_depth_m"].get<double>() - start["hole_depth_m"].get<double>(), connections,
              logged ? read_log(dir.path()).size() : 0);
  EXPECT_GE(connections, static_cast<int>(kHours));
  EXPECT_FALSE(logged) << "an alarm was raised";
  EXPECT_TRUE(read_json(dir / "end-dump.json")["alarms"].empty());
}

}  // namespace
}  // namespace kvr::test
