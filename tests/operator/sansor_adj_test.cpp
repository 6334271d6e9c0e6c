// SPDX-License-Identifier: MIT

// The drawworks calibration screen over scripted keys: recording, moving
// between entries, zeroing, the automatic table, save and restore, the
// live counter and the fast tick.
#include "operator/sansor_adj.h"

#include <gtest/gtest.h>

#include "acquisition/auto_calibration.h"
#include "settings/calibration_file.h"
#include "support/operator/settings_rig.h"

namespace kvr::test {
namespace {

struct SansorAdjTest : SettingsRig {
  void run() {
    keys.key('9');
    sansor_adj(settings);
    EXPECT_EQ(keys.overruns, 0);
  }
  // White-on-blue pixels of the live counter over entry k's count.
  int live_ink(size_t f, int k) const {
    const int x = 8 * (4 + 16 * (k / 12) + 5), y = 76 + 18 * (k % 12);
    return ink(frames[f], x, y, x + 47, y + 15, 1);
  }
  void drum(float D, float L, float d, float n, float R, float w0) {
    st.XXX[xxx::kDrumDiameter] = D;
    st.XXX[xxx::kDrumLength] = L;
    st.XXX[xxx::kLineDiameter] = d;
    st.XXX[xxx::kLinesStrung] = n;
    st.XXX[xxx::kEncoderResolution] = R;
    st.XXX[xxx::kWrapCount] = w0;
  }
};

TEST_F(SansorAdjTest, RecordingZeroingAndMovingBetweenEntries) {
  linear_table(st);
  st.HHH = st.LSTHHH = 777;
  st.ZTWZ = 5000000;
  // Entry 0 zeroes the counter and the reference; entry 1 records the count.
  keys.key('A');
  keys.key('B');
  keys.on_read = [this](int reads) {
    frames.push_back(screen.pixels);
    if (reads == 2) st.HHH = 1234;  // the hook hoisted while the screen waits
  };
  keys.key('A');
  // Entry 5 with a zero counter is not recorded.
  for (int i = 0; i < 4; ++i) keys.key('B');
  run();
  EXPECT_EQ(st.JCBM[0], 0);
  EXPECT_EQ(st.LSTHHH, 0);
  EXPECT_EQ(st.ZWGG, 5000000);  // the reference is the bit position
  EXPECT_EQ(st.JCBM[1], 1234);
  EXPECT_EQ(st.JCBM[5], 5000);
  EXPECT_GT(live_ink(0, 0), 100);
  EXPECT_EQ(live_ink(2, 0), 0);
  EXPECT_GT(live_ink(2, 1), 100);
  EXPECT_FALSE(std::filesystem::exists(dir / "JCBM.dat"));  // only "保存" writes it

  // 35 is followed by 0; "上一个" stays at 0. At entry 0 "标定" zeroes.
  st.HHH = 55;
  for (int i = 0; i < 36; ++i) keys.key('B');
  keys.key('C');
  keys.key('A');
  run();
  EXPECT_EQ(st.HHH, 0);
  EXPECT_EQ(st.JCBM[1], 1234);
}

TEST_F(SansorAdjTest, TickIsATenthOfASecondWhileOpen) {
  std::vector<uint16_t> ticks;
  keys.on_read = [&](int) { ticks.push_back(st.DELAYTIME); };
  keys.key('B');
  run();
  EXPECT_EQ(ticks, (std::vector<uint16_t>{10, 10}));
  EXPECT_EQ(st.DELAYTIME, 100);
}

TEST_F(SansorAdjTest, AutomaticTableZeroesTheCounterAndRestoreBringsBackTheSavedTable) {
  linear_table(st);
  st.HHH = st.LSTHHH = 4321;
  keys.key('E');  // the linear table saved
  keys.key('D');
  drum(500, 1000, 25, 10, 600, 0);
  run();
  EXPECT_EQ(st.JCBM[0], 0);
  EXPECT_EQ(st.JCBM[1], 3637);
  EXPECT_EQ(st.HHH, 0);
  EXPECT_FALSE(any_box_up());

  keys.key('F');
  run();
  std::array<int32_t, 36> linear{};
  for (int i = 0; i < 36; ++i) linear[i] = 1000 * i;
  EXPECT_EQ(st.JCBM, linear);
  EXPECT_EQ(st.HHH, 0);  // the counter stays zeroed
}

TEST_F(SansorAdjTest, ParametersThatCannotGiveATableAreRefusedWithABox) {
  linear_table(st);
  st.HHH = st.LSTHHH = 4321;
  const auto table = st.JCBM;
  for (const DrumLine& p : {DrumLine{500, 1000, 0, 10, 600, 0}, DrumLine{500, 1000, 25, 10, -600, 0},
                            DrumLine{500, 20, 25, 10, 600, 0}, DrumLine{500000, 1000, 25, 1, 1, 0}}) {
    frames.clear();
    keys.reads = 0;
    drum(p.D, p.L, p.d, p.n, p.R, p.w0);
    keys.key('D');
    keys.key(code::kEnter);  // answers the box
    run();
    EXPECT_TRUE(box_up(1)) << p.d << " " << p.R << " " << p.L << " " << p.D;
    EXPECT_EQ(st.JCBM, table);
    EXPECT_EQ(st.HHH, 4321);
  }
}

TEST_F(SansorAdjTest, SavedTableReadsBack) {
  for (int i = 0; i < 36; ++i) st.JCBM[i] = 3637 * i - 17 * i * i;
  const auto table = st.JCBM;
  keys.key('E');
  run();
  st.JCBM.fill(-1);
  load_JCBM(st, dir.path());
  EXPECT_EQ(st.JCBM, table);
}

}  // namespace
}  // namespace kvr::test
