// SPDX-License-Identifier: MIT

#include "operator/commands.h"

#include <gtest/gtest.h>

#include "acquisition/depth.h"
#include "acquisition/hook_height.h"
#include "operator/panel.h"
#include "sim/emulated_pm515.h"
#include "support/operator/command_rig.h"
#include "support/recording_printer.h"
#include "support/run_kvr.h"

namespace kvr::test {
namespace {

struct CommandsTest : CommandRig {
  TempDir dir;
  Panel panel{st, kit, clock};
  EventPoll poll{st, kit, host, panel};
  sim::EmulatedPm515 ports;
  Pm515 board{ports};
  DepthTracker depth{st, cmos};
  RecordingPrinter port;
  Printer printer{port, {}};
  OperatorCommands commands{st, kit, panel, main_menu, poll, board, cmos, depth, clock, printer, 654321, dir.path()};

  // The lamp glyph of status bit i: "●" has many more ink pixels than "○".
  int lamp_ink(int i) const {
    const int x = 8 * lamp_glyph_col(i), y = lamp_y(i);
    return count(x, y, x + 15, y + 15, 4);
  }
};

TEST_F(CommandsTest, PumpOnAddsThePendingJointOnce) {
  st.JCBM[1] = 1000;  // 1000 counts a metre
  for (int i = 2; i < 36; ++i) st.JCBM[i] = 1000 * i;
  st.LSTHHH = st.HHH = 2500;
  st.ZTWZ = 12345678;
  st.YYY[yyy::kJointLength] = 9.5f;
  commands.dispatch('2');
  EXPECT_TRUE(st.ZT & zt::kPumpOn);
  EXPECT_EQ(st.ZTWZ, 12345678 + 950000);
  EXPECT_EQ(st.YYY[yyy::kJointLength], 0.0f);
  EXPECT_EQ(st.ZWGG, 12345678 + 950000 + 250000);  // bit position plus 2.5 m of hook
  EXPECT_EQ(keys.reads, 0);

  commands.dispatch('2');  // off: nothing moves
  commands.dispatch('2');  // on again: the joint was used up
  EXPECT_EQ(st.ZTWZ, 12345678 + 950000);
}

TEST_F(CommandsTest, PumpSwitchTimesAndTheOffOnLine) {
  EXPECT_EQ(commands.last_pump_line(), "");
  clock.advance(100 * 60);  // 09:06:07
  commands.dispatch('2');
  // Before the first switch-off the off time is the start of the run.
  EXPECT_EQ(commands.last_pump_line(), "Off[9:5:7] On[9:6:7]");
  clock.advance(100 * 3600 + 100 * 3);  // 10:06:10
  commands.dispatch('2');
  EXPECT_EQ(commands.last_pump_line(), "Off[9:5:7] On[9:6:7]");
  EXPECT_EQ(commands.pump_off_time().hour, 10);
  clock.advance(100 * 50);  // 10:07:00
  commands.dispatch('2');
  EXPECT_EQ(commands.last_pump_line(), "Off[10:6:10] On[10:7:0]");
}

TEST_F(CommandsTest, PumpWorksInAutoModeAndRedrawsItsLamp) {
  st.ZT = zt::kAuto;
  main_menu.lamp();
  const int off_ink = lamp_ink(2);
  commands.dispatch('2');
  EXPECT_EQ(st.ZT, zt::kAuto | zt::kPumpOn);
  EXPECT_GT(lamp_ink(2), off_ink);
}

TEST_F(CommandsTest, HookLoadIsRefusedInAutoModeWithAMessage) {
  st.ZT = zt::kAuto;
  const auto before = screen.pixels;
  bool box_shown = false;
  // The message box at x 80…239, y 100…199 is up while it waits.
  keys.on_read = [&](int) { box_shown = screen.pixels != before; };
  keys.key(code::kEnter);
  commands.dispatch('1');
  EXPECT_EQ(st.ZT, zt::kAuto);
  EXPECT_EQ(keys.reads, 1);
  EXPECT_TRUE(box_shown);
  EXPECT_TRUE(screen.pixels == before);

  st.ZT = 0;
  commands.dispatch('1');
  EXPECT_EQ(st.ZT, zt::kHookLoaded);
  commands.dispatch('1');
  EXPECT_EQ(st.ZT, 0);
  EXPECT_EQ(keys.reads, 1);
}

TEST_F(CommandsTest, PrintingBeeperAndDisplaySetToggle) {
  commands.dispatch('3');
  EXPECT_EQ(st.ZT, zt::kPrinting);
  commands.dispatch('4');
  EXPECT_EQ(st.ZT, zt::kPrinting | zt::kBeeper);
  commands.dispatch('3');
  commands.dispatch('4');
  EXPECT_EQ(st.ZT, 0);

  // Each switch opens the common settings editor; a main-menu code closes it.
  keys.key('9');
  commands.dispatch('0');
  EXPECT_EQ(st.DS, 1);
  keys.key('9');
  commands.dispatch('0');
  EXPECT_EQ(st.DS, 0);
  EXPECT_EQ(keys.reads, 2);
  EXPECT_EQ(keys.overruns, 0);
}

TEST_F(CommandsTest, DisplaySetSwitchRedrawsThePanel) {
  // The panel's title sits at x 176, y 20.
  EXPECT_EQ(count(160, 14, 300, 40, 4), 0);
  keys.key('9');
  commands.dispatch('0');
  EXPECT_GT(count(160, 14, 300, 40, 4), 0);
}

TEST_F(CommandsTest, GuardedCommandsAskForThePasswordFirst) {
  cmos.savecmos(cmos_map::kPassword, 1234);
  for (uint16_t key : {uint16_t{'5'}, uint16_t{'8'}, uint16_t{'.'}, uint16_t{'-'}}) {
    keys.reads = 0;
    st.PS = 77.0f;
    keys.key(code::kEsc);
    keys.key(code::kEsc);
    commands.dispatch(key);
    EXPECT_EQ(keys.reads, 2) << key;
    EXPECT_EQ(keys.overruns, 0) << key;
    EXPECT_EQ(st.PS, 0.0f) << key;
  }
}

TEST_F(CommandsTest, UnguardedAndUnknownCodesOpenNoDialog) {
  cmos.savecmos(cmos_map::kPassword, 1234);
  const uint8_t zt_before = st.ZT;
  for (uint16_t key : {uint16_t{'7'}, uint16_t{'9'}, uint16_t{0}, uint16_t{401}, uint16_t{'A'}}) commands.dispatch(key);
  EXPECT_EQ(keys.reads, 0);
  EXPECT_EQ(st.ZT, zt_before);
  EXPECT_EQ(st.DS, 0);
}

TEST_F(CommandsTest, EnterCodeOpensTheChannelCheck) {
  // The check screen waits through the event poll; the key that leaves it
  // is consumed there and its command is not run.
  input.push_key(KeyStroke{0x05, '4', 0});
  commands.dispatch(code::kEnter);
  EXPECT_TRUE(input.keys.empty());
  EXPECT_EQ(st.ZT, 0);
  EXPECT_EQ(st.DELAYTIME, 100);
  EXPECT_EQ(keys.reads, 0);
}

TEST_F(CommandsTest, KeySixChangesThePassword) {
  keys.type("4321");
  keys.key(code::kEnter);
  keys.key(code::kEnter);
  commands.dispatch('6');
  EXPECT_EQ(cmos.loadcmos(cmos_map::kPassword), 4321);
  // The installation's master code stands in for the old password.
  keys.type("654321");
  keys.key(code::kEnter);
  keys.key(code::kEnter);
  keys.type("0");
  keys.key(code::kEnter);
  keys.key(code::kEnter);
  commands.dispatch('6');
  EXPECT_EQ(cmos.loadcmos(cmos_map::kPassword), 0);
  EXPECT_EQ(keys.overruns, 0);
}

}  // namespace
}  // namespace kvr::test
