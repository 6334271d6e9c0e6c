// SPDX-License-Identifier: MIT

#include "operator/commands.h"

#include <cstdio>

#include "operator/channel_check.h"
#include "operator/limit_adj.h"
#include "operator/modify.h"
#include "operator/modify_parameters.h"
#include "operator/sansor_adj.h"
#include "printing/reports.h"
#include "printing/screen_dump.h"
#include "shared/gb2312.h"
#include "shared/key_codes.h"

namespace kvr {

// Carries out the operator's commands: dispatch turns a main-menu code into a status switch, a
// settings screen, a printout or a maintenance callback. The switches flip bits of the shared ZT
// byte, which the main loop and the automatic rules also read and change. The password check and
// the settings screens take the same input window, so it must stay declared ahead of both in the
// class.
OperatorCommands::OperatorCommands(State& st, ui::Kit& kit, Panel& panel, MainMenu& main_menu, EventPoll& poll,
                                   Pm515& board, CmosStore& cmos, DepthTracker& depth, Clock& clock, Printer& printer,
                                   std::optional<int32_t> master_code, std::filesystem::path workdir)
    : st_(st),
      kit_(kit),
      panel_(panel),
      main_menu_(main_menu),
      poll_(poll),
      board_(board),
      depth_(depth),
      clock_(clock),
      printer_(printer),
      input_window_(kit, main_menu),
      password_(st, cmos, input_window_, master_code),
      settings_{st, kit, main_menu, input_window_, panel, depth, clock, std::move(workdir)},
      pump_off_(clock.now().time) {}

void OperatorCommands::display_set() {
  // The remainder keeps DS at 0 or 1: 0 becomes 1, and 1 becomes 0.
  st_.DS = static_cast<uint8_t>((st_.DS + 1) % 2);
  modify(settings_);
}

void OperatorCommands::hook_load_switch() {
  // In auto mode auto_rules sets this bit from the hook load, so a manual choice could be
  // overwritten on the next pass of the main loop.
  if (st_.ZT & zt::kAuto) {
    kit_.ask(10, 100, 20, 100, gb("不能设置重载!"), gb("因为是自动模式"));
    return;
  }
  st_.ZT ^= zt::kHookLoaded;
}

void OperatorCommands::pump_switch() {
  // Toggled first, so the test below sees the new state: a clear bit means this press stopped the
  // pump.
  st_.ZT ^= zt::kPumpOn;
  main_menu_.lamp();
  if (!(st_.ZT & zt::kPumpOn)) {
    pump_off_ = clock_.now().time;
    return;
  }
  // Reached only when the press switched the pump on, so stopping it adds no joint.
  depth_.pump_on_joint();
  pump_on_ = clock_.now().time;
  char line[64];
  // The parts are not padded with zeros: five past nine and three seconds reads 9:5:3.
  std::snprintf(line, sizeof line, "Off[%d:%d:%d] On[%d:%d:%d]", pump_off_.hour, pump_off_.minute, pump_off_.second,
                pump_on_.hour, pump_on_.minute, pump_on_.second);
  // Kept even when automatic printing is off, because last_pump_line hands it out.
  pump_line_ = line;
  if (st_.ZT & zt::kPrinting) print_pump_report(printer_, pump_line_);
}

void OperatorCommands::printing_switch() { st_.ZT ^= zt::kPrinting; }

void OperatorCommands::beeper_switch() { st_.ZT ^= zt::kBeeper; }

void OperatorCommands::print_curves() {
  // Asked first, so that the operator gets a message instead of a wait for the printer.
  if (printer_.ready()) {
    print_screen(printer_, kit_, 408, 92, 624, 359, 1, 1);
  } else {
    kit_.ask(10, 100, 20, 100, gb("不能打印!"), gb("打印机故障"));
  }
}

void OperatorCommands::dispatch(uint16_t key) {
  switch (key) {
    case command::kCommonSettings:
      display_set();
      break;
    case command::kHookLoadSwitch:
      hook_load_switch();
      break;
    case command::kPumpSwitch:
      pump_switch();
      break;
    case command::kAutoPrinting:
      printing_switch();
      break;
    case command::kBeeperSwitch:
      beeper_switch();
      break;
    case command::kUpgrade:
      if (!password_.chkpasw()) return;
      if (upgrade) upgrade();
      break;
    case command::kPassword:
      password_.change_password();
      break;
    case command::kFloppyBackup:
      if (floppy_backup) floppy_backup();
      break;
    case command::kClearData:
      st_.PS = 0.0f;
      if (!password_.chkpasw()) return;
      if (clear_data) clear_data();
      break;
    case command::kPrintCurves:
      print_curves();
      break;
    case command::kEncoderCalibration:
      st_.PS = 0.0f;
      if (!password_.chkpasw()) return;
      sansor_adj(settings_);
      break;
    case command::kSensorRanges:
      st_.PS = 0.0f;
      if (!password_.chkpasw()) return;
      limit_adj(settings_);
      break;
    case command::kSystemParameters:
      modify_parameters(settings_);
      break;
    case command::kChannelCheck:
      // Gets the main loop's own menu object, so the buttons on the screen keep working during the
      // check.
      CHECK(st_, kit_, board_, poll_, main_menu_.menu, panel_);
      break;
    // Also the everyday case: the main loop dispatches after every tick, even when nothing was
    // pressed.
    default:
      break;
  }
}

}  // namespace kvr
