// SPDX-License-Identifier: MIT

// A disk that refuses the writes of "cmos.bin" or "hsdata.dat" for a while
// (the script's `writes FILE fail|ok`): the operator is told in a standing
// notice that leaves the panel running and goes when writing works again,
// stderr names the file and the reason, and nothing written meanwhile is
// lost.
#include <gtest/gtest.h>

#include <cstdio>

#include "shared/state.h"
#include "support/drill_site.h"
#include "support/kit_fixture.h"
#include "support/png_reader.h"
#include "support/run_kvr.h"
#include "support/screen_probe.h"

namespace kvr::test {
namespace {

// The figure of panel slot 0 (hole depth) shows `metres`: its pixels are
// those of the big figures drawn as the panel draws them.
bool hole_depth_shown(const IndexedPng& png, float metres) {
  KitFixture fx;
  const State st;
  char text[32];
  std::snprintf(text, sizeof text, "%*.*f", label_width(st.YT[0]), label_decimals(st.YT[0]),
                static_cast<double>(metres));
  constexpr uint8_t kUntouched = 13;
  for (int y = 66; y < 114; ++y)
    for (int x = 40; x < 208; ++x) fx.kit._PutPixel(x, y, kUntouched);
  fx.kit.drawxybig(40, 66, 10, 0, text);
  for (int y = 66; y < 114; ++y)
    for (int x = 40; x < 208; ++x)
      if (fx.screen.at(x, y) != kUntouched && fx.screen.at(x, y) != png.at(x, y)) return false;
  return true;
}

// 0.1 m every half second from T 1 to T 10.5: 100 m to 102 m.
const Pace kFast{1.0, 0.5, 100, 20};

TEST(WriteFailure, CmosValuesAreKeptAndWrittenAgainWithANotice) {
  TempDir dir;
  prepare_drill_site(dir.path(), DrillSite{});
  Script script;
  script.drill(kFast).at(2, "writes", "cmos.bin fail").at(6, "screenshot", "failing.png");
  script.at(8, "writes", "cmos.bin ok").at(12, "dump", "d.json").at(12, "screenshot", "mended.png").at(12.5, "end");
  RunResult r = run_kvr(dir.path(), script.text());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("cmos.bin"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Input/output error"), std::string::npos) << r.err;
  EXPECT_TRUE(notice_shown(read_png(dir / "failing.png"), 0));
  EXPECT_FALSE(notice_shown(read_png(dir / "mended.png"), 0));

  // Every value that changed while the file refused it reached it later.
  const auto d = read_json(dir / "d.json");
  ASSERT_EQ(d["JS"], 10200000);
  const std::vector<uint8_t> cmos = read_bytes(dir / "cmos.bin");
  EXPECT_EQ(cmos_value(cmos, 115), 10200000);
  EXPECT_EQ(cmos_value(cmos, 111), 10200000);
  EXPECT_EQ(cmos_value(cmos, 107), d["HHH"].get<int32_t>());
}

TEST(WriteFailure, HistoryFailureLeavesTheFiguresLiveAndGoesWhenWritingWorks) {
  TempDir dir;
  prepare_drill_site(dir.path(), DrillSite{});
  Script script;
  script.drill(kFast).at(2, "writes", "hsdata.dat fail");
  script.at(12, "dump", "failing.json").at(12, "screenshot", "failing.png");
  script.at(13, "writes", "hsdata.dat ok").at(15, "screenshot", "mended.png").at(15.5, "end");
  RunResult r = run_kvr(dir.path(), script.text());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("hsdata.dat"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Input/output error"), std::string::npos) << r.err;

  const IndexedPng failing = read_png(dir / "failing.png");
  EXPECT_TRUE(notice_shown(failing, 0));
  const float depth = read_json(dir / "failing.json")["YYY"][0].get<float>();
  EXPECT_FLOAT_EQ(depth, 102.0f);
  EXPECT_TRUE(hole_depth_shown(failing, depth)) << "the panel goes on while the notice is shown";
  EXPECT_FALSE(notice_shown(read_png(dir / "mended.png"), 0));

  // The records of the failure were kept and written once the disk took
  // them: the record of every step an injection reached.
  const std::vector<uint8_t> hs = read_bytes(dir / "hsdata.dat");
  for (int k = 1; k < kFast.steps; ++k) {
    const uint32_t j = record_index(100.0 + 0.1 * (k + 1));
    EXPECT_GT(history_field(hs, j, 0), 0.0f) << "record " << j;
  }
}

TEST(WriteFailure, BothStoresFailingShowTwoNotices) {
  TempDir dir;
  prepare_drill_site(dir.path(), DrillSite{});
  Script script;
  script.drill(kFast).at(2, "writes", "hsdata.dat fail").at(3, "writes", "cmos.bin fail");
  script.at(6, "screenshot", "both.png").at(7, "writes", "hsdata.dat ok").at(9, "screenshot", "cmos.png");
  script.at(9.5, "end");
  RunResult r = run_kvr(dir.path(), script.text());
  ASSERT_EQ(r.status, 0) << r.err;
  const IndexedPng both = read_png(dir / "both.png");
  EXPECT_TRUE(notice_shown(both, 0));
  EXPECT_TRUE(notice_shown(both, 1));
  const IndexedPng cmos = read_png(dir / "cmos.png");
  EXPECT_TRUE(notice_shown(cmos, 0));
  EXPECT_FALSE(notice_shown(cmos, 1));
}

}  // namespace
}  // namespace kvr::test
