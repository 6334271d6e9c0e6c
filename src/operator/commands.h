// SPDX-License-Identifier: MIT

// The operator's commands: the actions of the fourteen main-menu codes as
// the main loop dispatches them after every event, and the status switches
// of keys '0'–'4' (display set, hook load, mud pump, automatic printing,
// beeper).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "acquisition/depth.h"
#include "acquisition/pm515.h"
#include "operator/event_poll.h"
#include "operator/main_menu.h"
#include "operator/panel.h"
#include "operator/password.h"
#include "operator/settings_screen.h"
#include "operator/wininp.h"
#include "platform/clock.h"
#include "printing/printer.h"
#include "settings/cmos_store.h"
#include "shared/datetime.h"
#include "shared/state.h"
#include "ui/kit.h"

namespace kvr {

class OperatorCommands {
 public:
  // master_code: the installation setting (see installation_settings.h),
  // nullopt when the installation has none. workdir: where the settings
  // screens keep their files.
  OperatorCommands(State& st, ui::Kit& kit, Panel& panel, MainMenu& main_menu, EventPoll& poll, Pm515& board,
                   CmosStore& cmos, DepthTracker& depth, Clock& clock, Printer& printer,
                   std::optional<int32_t> master_code, std::filesystem::path workdir);

  // Runs the command of a main-menu code (48…57, 46, 45, 8, 13); any other
  // code does nothing.
  void dispatch(uint16_t key);

  // '0': swaps the display set of the measurement panel, then opens the
  // common settings editor, which draws the panel in the new set on closing.
  void display_set();
  // '1': toggles "hook loaded"; refused with a message in auto mode.
  void hook_load_switch();
  // '2': toggles "pump on" (also in auto mode) and redraws the lamps. On
  // switching on, the pending single joint YYY[yyy::kJointLength] goes onto
  // the bit position and the off/on line is formatted; the switch times are kept. With
  // automatic printing on, the line is printed as the pump report.
  void pump_switch();
  // '3', '4'.
  void printing_switch();
  void beeper_switch();
  // '9': the curve window and its scroll boxes to the printer, or "不能打印!"
  // when the printer is not ready.
  void print_curves();

  // The last "Off[h:m:s] On[h:m:s]" line of the pump button; empty until the
  // pump has been switched on by the button in this run.
  const std::string& last_pump_line() const { return pump_line_; }
  // When the operator last switched the pump off and on. Before the first
  // switch-off of a run the off time is the time the instrument started:
  // the pump is not known to have stopped any later.
  const TimeRecord& pump_off_time() const { return pump_off_; }
  const TimeRecord& pump_on_time() const { return pump_on_; }

  // The maintenance commands, run once their password check (upgrade,
  // clearing) or none (backup) has let them; set by the instrument, unset:
  // nothing runs.
  std::function<void()> upgrade;
  std::function<void()> floppy_backup;
  std::function<void()> clear_data;

  AccessPassword& password() { return password_; }
  InputWindow& input_window() { return input_window_; }

 private:
  State& st_;
  ui::Kit& kit_;
  Panel& panel_;
  MainMenu& main_menu_;
  EventPoll& poll_;
  Pm515& board_;
  DepthTracker& depth_;
  Clock& clock_;
  Printer& printer_;
  InputWindow input_window_;
  AccessPassword password_;
  SettingsScreen settings_;
  TimeRecord pump_off_;
  TimeRecord pump_on_{};
  std::string pump_line_;
};

}  // namespace kvr
