// SPDX-License-Identifier: MIT

// The power-supply self-test at start-up, from outside: supply codes held
// on the emulated board before start-up, the warning boxes in the
// screenshots, the beeper in the state dumps.
#include <sstream>

#include "support/maintenance_rig.h"

namespace kvr::test {
namespace {

struct Warning {
  std::string title, text;
};

TEST(SupplyTest, EachSupplyOutsideItsBandGetsOneBoxInOrder) {
  struct Case {
    int plus5, plus12, plus24;
    std::vector<Warning> boxes;
  } cases[] = {
      {3480, 3100, 3400, {}},  // every lowest code accepted
      {3800, 3420, 3720, {}},  // every highest code accepted
      {3479, 3260, 3560, {{"+5V不正常!", "实测值=3479"}}},
      {3640, 3421, 3560, {{"+12V不正常!", "实测值=3421"}}},
      {3640, 3260, 3399, {{"+24V不正常!", "实测值=3399"}}},
      {3801,
       3099,
       3721,
       {{"+5V不正常!", "实测值=3801"}, {"+12V不正常!", "实测值=3099"}, {"+24V不正常!", "实测值=3721"}}},
      {0, 3260, 3560, {{"+5V不正常!", "实测值=   0"}}},  // the code in four places
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.plus5) + " " + std::to_string(c.plus12) + " " + std::to_string(c.plus24));
    TempDir dir;
    // One screenshot a second, each followed by Enter: screenshot i shows
    // box i, the one after the last box the main screen.
    std::ostringstream script;
    script << "0 adc 5 " << c.plus5 << "\n0 adc 6 " << c.plus12 << "\n0 adc 7 " << c.plus24 << "\n";
    for (size_t i = 0; i <= c.boxes.size(); ++i)
      script << i + 1 << " screenshot s" << i << ".png\n" << i + 1.5 << " key Enter\n";
    script << c.boxes.size() + 2 << " dump d.json\n" << c.boxes.size() + 2 << " end\n";
    RunResult r = run_kvr(dir.path(), script.str());
    ASSERT_EQ(r.status, 0) << r.err;
    for (size_t i = 0; i < c.boxes.size(); ++i)
      EXPECT_TRUE(shows_ask(dir / ("s" + std::to_string(i) + ".png"), c.boxes[i].title, c.boxes[i].text)) << i;
    // No box after the last: its title bar (colour 1) is not on the screen.
    const IndexedPng last = read_png(dir / ("s" + std::to_string(c.boxes.size()) + ".png"));
    int title_bar = 0;
    for (int x = 84; x <= 235; ++x) title_bar += last.at(x, 105) == 1;
    EXPECT_LT(title_bar, 100);
    // The Enter after the last box reached the main menu: the beeper switch
    // (the highlighted button after start-up) is on.
    EXPECT_EQ(read_json(dir / "d.json")["ZT"].get<int>() & 0x10, 0x10);
  }
}

TEST(SupplyTest, TheBeeperSoundsTwoSecondsWhenItsSwitchIsOn) {
  for (bool beeper_on : {true, false}) {
    SCOPED_TRACE(beeper_on);
    TempDir dir;
    write_cmos(dir.path(), 0, 0, beeper_on ? 0x10 : 0x00);
    RunResult r = run_kvr(dir.path(),
                          "0.5 dump during.json\n0.5 screenshot during.png\n2.5 dump after.json\n"
                          "2.5 screenshot after.png\n3 end\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_json(dir / "during.json")["iovalue"].get<int>() & 4, beeper_on ? 4 : 0);
    EXPECT_EQ(read_json(dir / "after.json")["iovalue"].get<int>() & 4, 0);
    // Start-up goes on after the beep: the version text comes last.
    const IndexedPng during = read_png(dir / "during.png"), after = read_png(dir / "after.png");
    int version_ink_during = 0, version_ink_after = 0;
    for (int y = 455; y < 471; ++y)
      for (int x = 520; x < 632; ++x) {
        version_ink_during += during.at(x, y) == 4;
        version_ink_after += after.at(x, y) == 4;
      }
    EXPECT_GT(version_ink_after, 50);
    EXPECT_EQ(version_ink_during, beeper_on ? 0 : version_ink_after);
  }
}

}  // namespace
}  // namespace kvr::test
