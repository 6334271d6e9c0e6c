// SPDX-License-Identifier: MIT

// The system parameter editor over scripted keys: what each accepted value
// changes besides itself, the date and time it sets, the measured values it
// refuses, and what reaches "system.dat".
#include "operator/modify_parameters.h"

#include <gtest/gtest.h>

#include <cstring>

#include "acquisition/hook_height.h"
#include "settings/clock_offset_file.h"
#include "settings/parameter_file.h"
#include "shared/le_bytes.h"
#include "support/operator/settings_rig.h"

namespace kvr::test {
namespace {

struct ModifyParametersTest : SettingsRig {
  // Opens the editor, runs the keys queued so far, and closes it with '9'.
  void run() {
    keys.key('9');
    modify_parameters(settings);
    EXPECT_EQ(keys.overruns, 0);
  }
  // XXX[i] as "system.dat" holds it; NaN when there is no file.
  float saved(int i) const {
    const std::vector<uint8_t> b = read_bytes(dir / "system.dat");
    if (b.size() != 192) return std::numeric_limits<float>::quiet_NaN();
    return le::get_f32(&b[4 * i]);
  }
};

TEST_F(ModifyParametersTest, OpeningFillsTheDateAndTimeFieldsAndOnlyAMainMenuCodeCloses) {
  keys.key(code::kEsc);
  keys.key(code::kMouseRight);
  run();
  EXPECT_EQ(st.XXX[xxx::kDateField], 240315.0f);
  EXPECT_EQ(st.XXX[xxx::kTimeField], 90507.0f);
  EXPECT_EQ(keys.reads, 3);                                   // Esc and the right button did not close it
  EXPECT_FALSE(std::filesystem::exists(dir / "system.dat"));  // nothing accepted, nothing saved
  // The panel is drawn again: its title "钻井参数显示" at column 22.
  EXPECT_GT(count(176, 20, 272, 36, 4), 0);
}

TEST_F(ModifyParametersTest, AcceptedParametersTakeTheirSideEffectsAndAreSavedAtOnce) {
  st.CDXG = 0;
  keys.key('J');
  enter("0.5");
  run();
  EXPECT_EQ(st.XXX9, 5);
  EXPECT_EQ(saved(9), 0.5f);
  EXPECT_EQ(saved(12), 240315.0f);  // the date and time fields as set on opening
  EXPECT_EQ(saved(13), 90507.0f);
  EXPECT_EQ(st.CDXG, 0);

  keys.key('J');
  enter("0");
  keys.key('K');
  enter("35");
  keys.key('S');
  enter("2");
  run();
  EXPECT_EQ(st.XXX9, 10);
  EXPECT_EQ(st.CDXG, 1);
  EXPECT_EQ(saved(10), 35.0f);
  EXPECT_TRUE(st.ZT & zt::kAuto);
  keys.key('S');
  enter("0");
  run();
  EXPECT_FALSE(st.ZT & zt::kAuto);
  EXPECT_EQ(saved(18), 0.0f);
}

TEST_F(ModifyParametersTest, DeclinedWindowChangesAndSavesNothing) {
  keys.key('A');
  keys.type("500");
  keys.key(code::kEnter);
  keys.key('N');
  run();
  EXPECT_EQ(st.XXX[xxx::kDrumDiameter], 0.0f);
  EXPECT_FALSE(std::filesystem::exists(dir / "system.dat"));
}

TEST_F(ModifyParametersTest, DrawworksDirectionIsOneOrMinusOne) {
  for (const char* refused : {"2", "0", "0.5", "-3"}) {
    frames.clear();
    keys.reads = 0;
    keys.key('I');
    enter(refused);
    keys.key(code::kEnter);  // answers the box
    run();
    EXPECT_EQ(st.XXX[xxx::kDrawworksDirection], 0.0f) << refused;
    EXPECT_TRUE(box_up(3 + std::strlen(refused))) << refused;  // the read after the window's answer
    EXPECT_FALSE(std::filesystem::exists(dir / "system.dat")) << refused;
  }
  keys.key('I');
  enter("-1");
  run();
  EXPECT_EQ(st.XXX[xxx::kDrawworksDirection], -1.0f);
  EXPECT_EQ(saved(8), -1.0f);
}

TEST_F(ModifyParametersTest, DateAndTimeSetTheClockWhichRefusesImpossibleOnes) {
  keys.key('M');
  enter("240401");
  run();
  EXPECT_EQ(clock.now().date.year, 2024);
  EXPECT_EQ(clock.now().date.month, 4);
  EXPECT_EQ(clock.now().date.day, 1);
  EXPECT_EQ(clock.now().time.hour, 9);
  EXPECT_EQ(load_clock_offset(dir.path()), clock.offset_hundredths());
  EXPECT_EQ(saved(12), 240401.0f);

  keys.key('M');
  enter("991231");
  run();
  EXPECT_EQ(clock.now().date.year, 2099);
  EXPECT_EQ(clock.now().date.month, 12);
  EXPECT_EQ(clock.now().date.day, 31);

  keys.key('N');
  enter("101500");
  run();
  EXPECT_EQ(clock.now().time.hour, 10);
  EXPECT_EQ(clock.now().time.minute, 15);
  EXPECT_EQ(clock.now().date.day, 31);
  const int64_t set_offset = clock.offset_hundredths();

  // 13th month, 30 February, 25 o'clock, 60 minutes: refused, the clock
  // and its stored offset stay; the field is saved as typed.
  for (const auto& [key, typed] : {std::pair{'M', "241301"}, std::pair{'M', "240230"}, std::pair{'N', "250000"},
                                   std::pair{'N', "106000"}, std::pair{'M', "-10101"}}) {
    keys.key(static_cast<uint16_t>(key));
    enter(typed);
    run();
    EXPECT_EQ(clock.offset_hundredths(), set_offset) << typed;
    EXPECT_EQ(load_clock_offset(dir.path()), set_offset) << typed;
    EXPECT_EQ(saved(key - 'A'), std::stof(typed)) << typed;
  }
}

TEST_F(ModifyParametersTest, MeasuredValuesOtherThanDepthBitAndHookAreRefused) {
  st.YYY = {10, 11, 12, 13, 14, 15, 16, 17};
  for (uint16_t key : {uint16_t{'V'}, uint16_t{'X'}, uint16_t{'Y'}, uint16_t{'Z'}, uint16_t{'\\'}}) {
    frames.clear();
    keys.reads = 0;
    keys.key(key);
    keys.key(code::kEnter);  // answers the box
    run();
    EXPECT_TRUE(box_up(1)) << key;
    EXPECT_EQ(keys.reads, 3) << key;
  }
  EXPECT_EQ(st.YYY[yyy::kLagDepth], 11.0f);
  EXPECT_EQ(st.YYY[yyy::kAboveBottom], 17.0f);
  EXPECT_FALSE(std::filesystem::exists(dir / "system.dat"));
}

TEST_F(ModifyParametersTest, DepthBitPositionAndHookHeightGoToTheDepthState) {
  linear_table(st);
  st.HHH = st.LSTHHH = 2000;
  keys.key('U');
  enter("1500");
  keys.key('W');
  enter("1497.5");
  run();
  EXPECT_EQ(st.JS, 150000000);
  EXPECT_EQ(st.ZTWZ, 149750000);
  EXPECT_EQ(st.ZWGG, 149750000 + 200000);  // 2 m of hook above the bit

  keys.key('[');
  enter("12.5");
  run();
  EXPECT_EQ(st.HHH, GETHHH(st, 12.5f));
  EXPECT_EQ(st.HHH, 12500);
  EXPECT_EQ(st.LSTHHH, 12500);
  EXPECT_EQ(st.ZTWZ, 149750000);
  EXPECT_EQ(st.ZWGG, 149750000 + 1250000);
  EXPECT_FALSE(std::filesystem::exists(dir / "system.dat"));  // measured values are never stored there
}

}  // namespace
}  // namespace kvr::test
