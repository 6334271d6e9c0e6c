// SPDX-License-Identifier: MIT

// The channel check screen through the program: opened by a click on its
// button, raw codes and counts on screen, the fast tick while open.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/kit_fixture.h"
#include "support/png_reader.h"
#include "support/run_kvr.h"

namespace kvr {
namespace {

// True when the 16-pixel text drawn at text column col, row y in the
// screenshot is exactly `text` in colour 1 on 15, as the kit draws it.
bool shows(const test::IndexedPng& shot, int col, int y, const char* text) {
  test::KitFixture fx;
  fx.kit.putxystr(col, y, 1, 15, text);
  int w = static_cast<int>(std::string(text).size()) * 8;
  for (int yy = y; yy < y + 16; ++yy)
    for (int xx = col * 8; xx < col * 8 + w; ++xx)
      if (shot.at(xx, yy) != fx.screen.at(xx, yy)) return false;
  return true;
}

TEST(ChannelCheck, ClickOpensItAndShowsRawCodesAndCounts) {
  test::TempDir dir;
  // The "通道检查" button is the last of the second row: x 531…614, y 410…443.
  auto r = test::run_kvr(dir.path(),
                         "0 adc 0 1234\n"
                         "0 adc 9 4095\n"
                         "0 din 3 1\n"
                         "0.5 click 570 425\n"
                         "1 pulses 2 7\n"
                         "5 dump open.json\n"
                         "5 screenshot open.png\n"
                         "5.05 key 2\n"
                         "7 dump closed.json\n"
                         "7 screenshot closed.png\n"
                         "7.1 end\n");
  ASSERT_EQ(r.status, 0) << r.err;
  auto open = test::read_json(dir / "open.json");
  auto closed = test::read_json(dir / "closed.json");
  EXPECT_EQ(open["DELAYTIME"], 10);
  EXPECT_EQ(closed["DELAYTIME"], 100);
  // The key that left the screen was consumed: the pump did not switch.
  EXPECT_EQ(closed["ZT"].get<int>() & 0x04, open["ZT"].get<int>() & 0x04);

  test::IndexedPng shot;
  std::string error;
  ASSERT_TRUE(test::read_indexed_png((dir / "open.png").string(), shot, error)) << error;
  EXPECT_TRUE(shows(shot, 6, 40, " 0: 01234"));
  EXPECT_TRUE(shows(shot, 6 + 10, 40 + 18 * 2, " 9: 04095"));
  EXPECT_TRUE(shows(shot, 6 + 10 * 2, 40 + 18 * 1, " 6: 03260"));  // +12 V monitor at nominal
  // Counter 2 counts down from 0: seven pulses read 65529; the others never moved.
  EXPECT_TRUE(shows(shot, 6 + 15 * 2, 158, " 2: 65529"));
  EXPECT_TRUE(shows(shot, 6, 158, " 0: 00000"));
  EXPECT_TRUE(shows(shot, 5 + 6 * 3, 268, "1"));
  EXPECT_TRUE(shows(shot, 5 + 6 * 4, 268, "0"));

  // After leaving, the measurement panel is back where the check was drawn.
  test::IndexedPng after;
  ASSERT_TRUE(test::read_indexed_png((dir / "closed.png").string(), after, error)) << error;
  EXPECT_FALSE(shows(after, 6, 40, " 0: 01234"));
  EXPECT_EQ(after.at(41, 67), 0);  // inside the first value window: black
}

}  // namespace
}  // namespace kvr
