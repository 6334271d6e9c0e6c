// SPDX-License-Identifier: MIT

// The sensor range settings over scripted keys: the cell each button edits,
// the locked zero cells of the alarm rows, the window title and the save.
#include "operator/limit_adj.h"

#include <gtest/gtest.h>

#include "shared/le_bytes.h"
#include "support/operator/settings_rig.h"

namespace kvr::test {
namespace {

struct LimitAdjTest : SettingsRig {
  void run() {
    keys.key('9');
    limit_adj(settings);
    EXPECT_EQ(keys.overruns, 0);
  }
  float saved_cell(int row, int column) const {
    const std::vector<uint8_t> b = read_bytes(dir / "system.dat");
    if (b.size() != 192) return std::numeric_limits<float>::quiet_NaN();
    return le::get_f32(&b[96 + 12 * row + 4 * column]);
  }
  // Centre of value button j (menu at x 160, y 70; 80 × 30 each).
  static Click centre(int j) { return {160 + 80 * (j % 3) + 40, 70 + 30 * (j / 3) + 15}; }
};

TEST_F(LimitAdjTest, ButtonJEditsRowJOver3ColumnJMod3AndSavesAtOnce) {
  keys.key('A');
  enter("3.5");
  run();
  EXPECT_EQ(st.AD[0][0], 3.5f);
  EXPECT_EQ(saved_cell(0, 0), 3.5f);
  const std::vector<uint8_t> b = read_bytes(dir / "system.dat");
  EXPECT_EQ(le::get_f32(&b[96]), 3.5f);

  keys.key('K');  // button 10: hook-load lower value
  enter("-12.25");
  const Click c = centre(22);  // return-mud alarm, lower
  keys.click(c.x, c.y);
  enter("85");
  run();
  EXPECT_EQ(saved_cell(3, 1), -12.25f);
  EXPECT_EQ(saved_cell(7, 1), 85.0f);
  EXPECT_EQ(saved_cell(0, 0), 3.5f);
  EXPECT_EQ(saved_cell(3, 0), 4000.0f);  // the built-in table beside them
}

TEST_F(LimitAdjTest, ArrowsPassOverTheLockedCells) {
  // Down from button 15 goes to 16, then to 18: 17 is locked. Up from 18
  // comes back to 16.
  for (int i = 0; i < 17; ++i) keys.key(code::kDown);
  keys.key(code::kEnter);
  enter("7");
  keys.key(code::kUp);
  keys.key(code::kEnter);
  enter("8");
  run();
  EXPECT_EQ(st.AD[6][0], 7.0f);  // button 18
  EXPECT_EQ(st.AD[5][1], 8.0f);  // button 16
  EXPECT_EQ(st.AD[5][2], 0.0f);
}

TEST_F(LimitAdjTest, LockedCellsCannotBeChosenByLetterOrMouse) {
  for (int j : {17, 20, 23}) {
    keys.key(static_cast<uint16_t>('A' + j));
    const Click c = centre(j);
    keys.click(c.x, c.y);
  }
  run();
  // Six codes and the closing one, no input window among them.
  EXPECT_EQ(keys.reads, 7);
  EXPECT_FALSE(std::filesystem::exists(dir / "system.dat"));
}

TEST_F(LimitAdjTest, EveryWindowIsTitledRangeCalibration) {
  keys.key('A');
  keys.key(code::kEsc);
  keys.key('N');
  keys.key('O');
  keys.key(code::kEsc);
  keys.key('N');
  run();
  ASSERT_GE(frames.size(), 5u);
  // The same title bar in both windows, with the title's ink in it.
  int differ = 0;
  for (int y = 204; y < 226; ++y)
    for (int x = 244; x <= 355; ++x) differ += frames[1][y * 640 + x] != frames[4][y * 640 + x];
  EXPECT_EQ(differ, 0);
  KitFixture ref;
  ref.kit.putxys(30 + (15 - 8) / 2, 208, ref.kit._TitleColor, ref.kit._TitleBk, gb("量程标定"));
  int wrong = 0;
  for (int y = 208; y < 224; ++y)
    for (int x = 244; x <= 355; ++x)
      wrong += frames[1][y * 640 + x] !=
               (ref.screen.at(x, y) == ref.kit._TitleColor ? ref.kit._TitleColor : ref.kit._TitleBk);
  EXPECT_EQ(wrong, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "system.dat"));
}

}  // namespace
}  // namespace kvr::test
