// SPDX-License-Identifier: MIT

// The common settings editor over scripted keys: the five rows and what
// each changes, the window titles of its own label table, and that only
// the lag time reaches "system.dat".
#include "operator/modify.h"

#include <gtest/gtest.h>

#include "shared/le_bytes.h"
#include "support/operator/settings_rig.h"

namespace kvr::test {
namespace {

struct ModifyTest : SettingsRig {
  void run() {
    keys.key('9');
    modify(settings);
    EXPECT_EQ(keys.overruns, 0);
  }
};

TEST_F(ModifyTest, EachRowChangesItsValueAndOnlyTheLagTimeIsSaved) {
  linear_table(st);
  st.YYY[yyy::kHoleDepth] = 1500.0f;
  st.JS = 150000000;
  st.HHH = st.LSTHHH = 4000;
  st.CDXG = 0;

  keys.key('A');
  enter("9.5");
  keys.key('C');
  enter("1200");
  run();
  EXPECT_EQ(st.YYY[yyy::kJointLength], 9.5f);
  EXPECT_EQ(st.ZTWZ, 120000000);
  EXPECT_EQ(st.ZWGG, 120000000 + 400000);
  EXPECT_FALSE(std::filesystem::exists(dir / "system.dat"));

  keys.key('D');
  enter("2.5");
  run();
  EXPECT_EQ(st.YYY[yyy::kBitPosition], 1497.5f);
  EXPECT_EQ(st.ZTWZ, 149750000);

  keys.key('E');
  enter("3");
  run();
  EXPECT_EQ(st.HHH, 3000);
  EXPECT_EQ(st.LSTHHH, 3000);
  EXPECT_EQ(st.ZTWZ, 149750000);  // the bit stays where it is
  EXPECT_EQ(st.ZWGG, 149750000 + 300000);
  EXPECT_FALSE(std::filesystem::exists(dir / "system.dat"));
  EXPECT_EQ(st.CDXG, 0);

  keys.key('B');
  enter("42");
  run();
  EXPECT_EQ(st.XXX[xxx::kLagTime], 42.0f);
  EXPECT_EQ(st.CDXG, 1);
  const std::vector<uint8_t> after_lag = read_bytes(dir / "system.dat");
  ASSERT_EQ(after_lag.size(), 192u);
  EXPECT_EQ(le::get_f32(&after_lag[40]), 42.0f);

  // The other rows leave the file as the lag time left it.
  for (uint16_t key : {uint16_t{'A'}, uint16_t{'C'}, uint16_t{'D'}, uint16_t{'E'}}) {
    keys.key(key);
    enter("1");
  }
  run();
  EXPECT_EQ(read_bytes(dir / "system.dat"), after_lag);
}

TEST_F(ModifyTest, DeclinedWindowLeavesTheLiveValue) {
  st.YYY[yyy::kJointLength] = 4.0f;
  keys.key('A');
  keys.type("9.5");
  keys.key(code::kEnter);
  keys.key(code::kEsc);
  run();
  EXPECT_EQ(st.YYY[yyy::kJointLength], 4.0f);
}

TEST_F(ModifyTest, WindowTitlesAreNameColonUnit) {
  // Rows 2–4 carry the unit "mm", rows 0–1 none. The title of a 15-column
  // window at column 30 is centred by its length in bytes.
  keys.key('C');
  keys.key(code::kEsc);
  keys.key('N');
  keys.key('A');
  keys.key(code::kEsc);
  keys.key('N');
  run();
  ASSERT_GE(frames.size(), 6u);
  KitFixture ref;
  ref.kit.putxys(30 + (15 - 11) / 2, 208, ref.kit._TitleColor, ref.kit._TitleBk, gb("钻头位置:mm"));
  ref.kit.putxys(30 + (15 - 9) / 2, 208 + 100, ref.kit._TitleColor, ref.kit._TitleBk, gb("单根长度:"));
  // Frames 1 and 4 are the windows' first reads. Inside the title bar
  // (x 244…355) the text row y 208…223 is the title's ink on the bar.
  int wrong = 0;
  for (int y = 208; y < 224; ++y)
    for (int x = 244; x <= 355; ++x) {
      const auto expected = [&](int ry) {
        return ref.screen.at(x, ry) == ref.kit._TitleColor ? ref.kit._TitleColor : ref.kit._TitleBk;
      };
      wrong += frames[1][y * 640 + x] != expected(y);
      wrong += frames[4][y * 640 + x] != expected(y + 100);
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(ink(frames[1], 244, 208, 355, 223, ref.kit._TitleColor), 100);
}

}  // namespace
}  // namespace kvr::test
