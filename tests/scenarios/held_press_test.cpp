// SPDX-License-Identifier: MIT

// A mouse button held down for seconds while the rig drills: on a menu
// button, on a scroll thumb and on a question box's answer. Whatever waits
// for the release, sampling and the clock go on underneath.
#include <gtest/gtest.h>

#include "support/drill_site.h"
#include "support/png_reader.h"
#include "support/run_kvr.h"
#include "support/screen_probe.h"

namespace kvr::test {
namespace {

// The time box's figures.
bool same_clock(const IndexedPng& a, const IndexedPng& b) {
  if (a.pixels.empty() || b.pixels.empty()) return false;
  for (int y = 20; y <= 36; ++y)
    for (int x = 552; x <= 616; ++x)
      if (a.at(x, y) != b.at(x, y)) return false;
  return true;
}

struct HeldPress {
  const char* what;
  const char* at;         // "X Y" of the press
  bool question = false;  // the catalytic over-limit question is open first
};

class HeldButton : public ::testing::TestWithParam<HeldPress> {};

TEST_P(HeldButton, SamplingAndClockGoOnUntilTheRelease) {
  const HeldPress& p = GetParam();
  TempDir dir;
  prepare_drill_site(dir.path(), DrillSite{});
  Pace pace;  // 1 cm every 0.5 s from T 1
  pace.steps = 20;
  Script script;
  script.drill(pace);
  // The catalytic reading at the top of its range (code 0 is full scale):
  // the main loop asks whether to switch sensors.
  if (p.question) script.at(0.5, "adc", "1 0");
  script.at(1.5, "press", std::string(p.at) + " left")
      .at(2.0, "dump", "a.json")
      .at(2.0, "screenshot", "a.png")
      .at(5.0, "dump", "b.json")
      .at(5.0, "screenshot", "b.png")
      .at(5.5, "release", "left")
      .at(6.5, "dump", "c.json")
      .at(7, "end");
  RunResult r = run_kvr(dir.path(), script.text());
  ASSERT_EQ(r.status, 0) << r.err;

  const auto a = read_json(dir / "a.json"), b = read_json(dir / "b.json"), c = read_json(dir / "c.json");
  // Six injections of 10 pulses fall between the two dumps: the hook counter
  // and the hole depth follow them while the button is still down.
  EXPECT_EQ(a["HHH"].get<int>() - b["HHH"].get<int>(), 60) << p.what;
  EXPECT_EQ(b["JS"].get<int>() - a["JS"].get<int>(), 6000) << p.what;
  EXPECT_FALSE(same_clock(read_png(dir / "a.png"), read_png(dir / "b.png"))) << p.what;
  // The press still did its work once let go.
  if (std::string(p.what) == "menu button") {
    EXPECT_EQ(c["ZT"].get<int>() & 0x02, 0) << "hook load switched off by the click";
  }
  if (p.question) {
    EXPECT_EQ(c["XXX"][19].get<float>(), 1.0f) << "the question answered yes";
  }
}

INSTANTIATE_TEST_SUITE_P(Presses, HeldButton,
                         ::testing::Values(HeldPress{"menu button", "150 387"},   // "重载开关"
                                           HeldPress{"scroll thumb", "431 351"},  // the curve selection's thumb
                                           HeldPress{"scroll arrow", "615 99"},   // the depth bar's upper arrow
                                           HeldPress{"question answer", "124 177", true}),  // "是"
                         [](const ::testing::TestParamInfo<HeldPress>& info) {
                           std::string name = info.param.what;
                           for (char& ch : name)
                             if (ch == ' ') ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace kvr::test
