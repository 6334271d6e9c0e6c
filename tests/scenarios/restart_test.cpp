// SPDX-License-Identifier: MIT

// What a restart must find: the positions where the rig left them (also at
// the instrument's 6000 m limit), the string weight of the last off-bottom
// reading, the curve window at the hole depth, no spurious cuttings beep,
// no half-written side files; and a drawworks direction read by its sign.
#include <gtest/gtest.h>

#include <cmath>

#include "support/drill_site.h"
#include "support/png_reader.h"
#include "support/run_kvr.h"
#include "support/screen_probe.h"

namespace kvr::test {
namespace {

float yyy(const nlohmann::json& dump, int i) { return dump["YYY"][static_cast<size_t>(i)].get<float>(); }

TEST(Restart, DepthHeldAtTheLimitIsRestored) {
  TempDir dir;
  DrillSite site;
  site.hole_depth_m = site.bit_position_m = 5999.95;
  prepare_drill_site(dir.path(), site);
  // 0.1 m every half second: the string goes 2 m further than the limit.
  const Pace pace{1.0, 0.5, 100, 20};
  Script script;
  script.drill(pace).at(12, "dump", "held.json").at(12, "screenshot", "held.png");
  script.at(12.5, "pulses", "0 500").at(14, "dump", "raised.json").at(14.5, "end");
  RunResult r = run_kvr(dir.path(), script.text());
  ASSERT_EQ(r.status, 0) << r.err;

  const auto held = read_json(dir / "held.json");
  EXPECT_EQ(held["JS"], 600000000);
  EXPECT_EQ(held["ZTWZ"], 600000000);
  EXPECT_FLOAT_EQ(yyy(held, 0), 6000.0f);
  EXPECT_TRUE(notice_shown(read_png(dir / "held.png"), 0)) << "the operator is told";
  // Raising the hook half a metre lifts the bit from the limit at once.
  const auto raised = read_json(dir / "raised.json");
  EXPECT_EQ(raised["ZTWZ"], 600000000 - 50000);
  EXPECT_EQ(raised["JS"], 600000000);

  r = run_kvr(dir.path(), "0.5 dump again.json\n0.5 screenshot again.png\n1 end\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto again = read_json(dir / "again.json");
  EXPECT_EQ(again["JS"], 600000000);
  EXPECT_EQ(again["ZTWZ"], 600000000 - 50000);
  EXPECT_TRUE(notice_shown(read_png(dir / "again.png"), 0));
}

TEST(Restart, DrawworksDirectionIsReadByItsSign) {
  // Ten injections of 10 pulses into counter 1: 0.1 m down with +1, up with −1.
  const struct {
    float stored;
    int sign;
  } cases[] = {{1e9f, 1}, {INFINITY, 1}, {0.0f, 1}, {NAN, 1}, {-3.4e38f, -1}, {-2.0f, -1}};
  for (const auto& c : cases) {
    TempDir dir;
    DrillSite site;
    site.direction = c.stored;
    prepare_drill_site(dir.path(), site);
    Script script;
    script.drill(Pace{1.0, 0.5, 10, 10}).at(7, "dump", "d.json").at(7.5, "end");
    RunResult r = run_kvr(dir.path(), script.text());
    ASSERT_EQ(r.status, 0) << r.err;
    const auto d = read_json(dir / "d.json");
    EXPECT_EQ(d["HHH"], site.hook_counts - c.sign * 100) << c.stored;
    EXPECT_EQ(d["XXX"][8].get<float>(), static_cast<float>(c.sign)) << c.stored;
    EXPECT_EQ(d["ZTWZ"], 10000000 + c.sign * 10000) << c.stored;
    EXPECT_EQ(d["JS"], c.sign > 0 ? 10010000 : 10000000) << c.stored;
    const std::vector<uint8_t> hs = read_bytes(dir / "hsdata.dat");
    for (uint32_t j = 1000; j <= 1001; ++j)
      for (int k = 0; k < 6; ++k) EXPECT_TRUE(std::isfinite(history_field(hs, j, k))) << c.stored;
  }
}

TEST(Restart, WeightOnBitComesFromTheLastOffBottomLoad) {
  TempDir dir;
  DrillSite site;
  site.bit_position_m = 99.6;  // 0.4 m off bottom: the string weight is read
  prepare_drill_site(dir.path(), site);
  // 2000 kN off bottom, then 0.4 m down onto bottom with 1000 kN on the hook.
  Script script;
  script.at(0, "adc", "0 1024").at(2, "pulses", "1 400").at(3, "adc", "0 1536");
  script.at(4, "dump", "drilling.json").at(4.5, "end");
  RunResult r = run_kvr(dir.path(), script.text());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FLOAT_EQ(yyy(read_json(dir / "drilling.json"), 15), 1000.0f);

  // Back on bottom after the restart: the same string weight.
  r = run_kvr(dir.path(), "0 adc 0 1536\n2 dump again.json\n2.5 end\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FLOAT_EQ(yyy(read_json(dir / "again.json"), 15), 1000.0f);
}

TEST(Restart, WeightOnBitIsZeroWhileNoStringWeightIsKnown) {
  TempDir dir;
  prepare_drill_site(dir.path(), DrillSite{});
  Script script;
  script.at(0, "adc", "0 1536").drill(Pace{1.0, 0.5, 10, 20}).at(12, "dump", "d.json").at(12.5, "end");
  RunResult r = run_kvr(dir.path(), script.text());
  ASSERT_EQ(r.status, 0) << r.err;
  const auto d = read_json(dir / "d.json");
  EXPECT_TRUE(d["ZT"].get<int>() & 0x20) << "drilling";
  EXPECT_EQ(yyy(d, 15), 0.0f);
  const std::vector<uint8_t> hs = read_bytes(dir / "hsdata.dat");
  for (uint32_t j = 1000; j <= 1002; ++j) EXPECT_EQ(history_field(hs, j, 5), 0.0f) << "record " << j;
}

TEST(Restart, CurveWindowAtTheHoleDepthAndNoCuttingsBeep) {
  TempDir dir;
  DrillSite site;
  site.hole_depth_m = site.bit_position_m = 100.55;  // inside a metre: no interval boundary
  site.cuttings_interval_m = 1.0f;
  prepare_drill_site(dir.path(), site);
  RunResult r = run_kvr(dir.path(), "0.3 dump d.json\n0.5 end\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto d = read_json(dir / "d.json");
  EXPECT_EQ(d["Newpos"], 1000 - 242);
  EXPECT_EQ(d["BEEP"], 0);
}

TEST(Restart, StaleSideFilesAreRemoved) {
  TempDir dir;
  prepare_drill_site(dir.path(), DrillSite{});
  const std::vector<uint8_t> parameters = read_bytes(dir / "system.dat");
  const char* const sides[] = {"system.dat.new", "JCBM.dat.new", "cmos.bin.new", "hsdata.dat.new", "hsstop.dat.new"};
  for (const char* side : sides) write_bytes(dir / side, {1, 2, 3});
  RunResult r = run_kvr(dir.path(), "0.5 end\n");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* side : sides) EXPECT_FALSE(std::filesystem::exists(dir / side)) << side;
  EXPECT_EQ(read_bytes(dir / "system.dat"), parameters);
}

}  // namespace
}  // namespace kvr::test
