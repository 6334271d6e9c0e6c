// SPDX-License-Identifier: MIT

// Three metres drilled through the kvr program: encoder pulses injected on
// an idle board lower the hook with the string on it, the instrument
// follows the bit to bottom, records every 0.1 m with its drilling time,
// sums each metre, keeps the positions in CMOS and restores them on the
// next start.
#include <gtest/gtest.h>

#include <cmath>

#include "support/drill_site.h"
#include "support/png_reader.h"
#include "support/run_kvr.h"

namespace kvr::test {
namespace {

constexpr double kMinPerPass = 0.01 / 60.0;  // one poll pass of the virtual clock

float yyy(const nlohmann::json& dump, int i) { return dump["YYY"][static_cast<size_t>(i)].get<float>(); }

TEST(ScriptedDrilling, ThreeMetresRecordedSummedKeptAndRestored) {
  TempDir dir;
  const DrillSite site;
  prepare_drill_site(dir.path(), site);
  const Pace pace;  // 1 cm every 0.5 s from T 1: 100.00 m to 103.00 m by T 150.5
  Script script;
  script.drill(pace);
  // Right after each whole metre (the injection that reaches it is at
  // T 50.5, 100.5, 150.5), before the next one.
  for (int m = 1; m <= 3; ++m) script.at(pace.time_of(100 * m - 1) + 0.3, "dump", "m" + std::to_string(m) + ".json");
  script.at(160.5, "dump", "end.json").at(160.5, "screenshot", "panel.png").at(161, "end");
  RunResult r = run_kvr(dir.path(), script.text());
  ASSERT_EQ(r.status, 0) << r.err;

  // The panel's figures: hole depth, bit position, drilling time of the
  // last step, of the last metre, and since the last metre.
  const auto end = read_json(dir / "end.json");
  EXPECT_FLOAT_EQ(yyy(end, 0), 103.0f);
  EXPECT_FLOAT_EQ(yyy(end, 2), 103.0f);
  EXPECT_EQ(end["JS"], 10300000);
  EXPECT_EQ(end["HHH"], site.hook_counts - 3 * kCountsPerMetre);
  EXPECT_NEAR(yyy(end, 4), 5.0 / 60, 0.5 / 60 + 2 * kMinPerPass);
  // Still on bottom with the pump on after the last pulse: the rig counts
  // as drilling, so the time since 103 m keeps growing. The panel takes it
  // at each tick (whole seconds of the clock), the last one at T 160.
  const double metre_done_s = pace.time_of(pace.steps - 1);
  EXPECT_NEAR(end["ZMZS"].get<float>(), (160.5 - metre_done_s) / 60, 5 * kMinPerPass);
  EXPECT_NEAR(yyy(end, 13), (160 - metre_done_s) / 60, 5 * kMinPerPass);

  // The history: nothing above 100 m, one record per 0.1 m drilled.
  const std::vector<uint8_t> hs = read_bytes(dir / "hsdata.dat");
  ASSERT_EQ(hs.size(), 1440000u);
  for (uint32_t j = 0; j < 1000; ++j)
    for (int k = 0; k < 6; ++k) ASSERT_EQ(history_field(hs, j, k), 0.0f) << "record " << j;
  EXPECT_EQ(history_field(hs, 1000, 0), 0.0f);  // written by the first cycle, no time yet
  double total_min = 0;
  for (uint32_t j = 1001; j <= 1030; ++j) {
    const float t = history_field(hs, j, 0);
    EXPECT_GT(t, 0.0f) << "record " << j;
    // Ten injections of 0.5 s a step; where the single-precision depth
    // falls just short of a step boundary the record closes one
    // injection later (and its neighbour one earlier).
    if (j > 1001) {
      EXPECT_NEAR(t, 5.0 / 60, 0.5 / 60 + 2 * kMinPerPass) << "record " << j;
    }
    total_min += t;
  }
  // Every pass since start-up counted as drilling: the thirty records
  // hold the time from the first cycle to 103 m.
  EXPECT_NEAR(total_min, metre_done_s / 60, 3 * kMinPerPass);
  for (uint32_t j = 1031; j < 1100; ++j) EXPECT_EQ(history_field(hs, j, 0), 0.0f) << "record " << j;

  // At every whole metre the panel's metre time is the sum of its ten records.
  for (int m = 1; m <= 3; ++m) {
    const auto d = read_json(dir / ("m" + std::to_string(m) + ".json"));
    ASSERT_FLOAT_EQ(yyy(d, 0), 100.0f + m) << "metre " << m;
    float sum = 0;
    for (int j = 1000 + 10 * m; j > 1000 + 10 * (m - 1); --j) sum += history_field(hs, static_cast<uint32_t>(j), 0);
    EXPECT_FLOAT_EQ(yyy(d, 12), sum) << "metre " << m;
    EXPECT_NEAR(yyy(d, 12), 50.0 / 60, 1.0 / 60) << "metre " << m;
  }

  // CMOS after the run: positions and the status byte.
  const std::vector<uint8_t> cmos = read_bytes(dir / "cmos.bin");
  ASSERT_EQ(cmos.size(), 128u);
  EXPECT_EQ(cmos_value(cmos, 107), site.hook_counts - 3 * kCountsPerMetre);
  EXPECT_EQ(cmos_value(cmos, 111), 10300000);
  EXPECT_EQ(cmos_value(cmos, 115), 10300000);
  EXPECT_EQ(cmos[119], 0x86);

  // The panel as the operator sees it (for a look with an image viewer).
  IndexedPng png;
  std::string why;
  ASSERT_TRUE(read_indexed_png((dir / "panel.png").string(), png, why)) << why;

  // A new start in the same directory: depth, bit position, hook counter
  // and status come back from CMOS.
  const std::vector<uint8_t> before = read_bytes(dir / "hsdata.dat");
  r = run_kvr(dir.path(), "0.5 dump again.json\n1 end\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto again = read_json(dir / "again.json");
  // The restart resumes step 1030: its record and the metre's sum stay.
  const std::vector<uint8_t> after = read_bytes(dir / "hsdata.dat");
  for (int k = 0; k < 6; ++k) EXPECT_EQ(history_field(after, 1030, k), history_field(before, 1030, k)) << k;
  EXPECT_FLOAT_EQ(yyy(again, 12), yyy(end, 12));
  EXPECT_EQ(again["JS"], 10300000);
  EXPECT_EQ(again["ZTWZ"], 10300000);
  EXPECT_EQ(again["HHH"], site.hook_counts - 3 * kCountsPerMetre);
  EXPECT_FLOAT_EQ(yyy(again, 0), 103.0f);
  EXPECT_FLOAT_EQ(yyy(again, 2), 103.0f);
  EXPECT_FLOAT_EQ(yyy(again, 6), 17.0f);
  EXPECT_EQ(again["ZT"].get<int>() & 0x06, 0x06);
}

}  // namespace
}  // namespace kvr::test
