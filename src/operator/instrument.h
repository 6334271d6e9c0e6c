// SPDX-License-Identifier: MIT

// The instrument as one object: the shared tables, the kit, the board
// driver, the stores and every subsystem, wired together over the platform
// backends it is given. Tests build a fresh one per case.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "acquisition/alarms.h"
#include "acquisition/depth.h"
#include "acquisition/lag_depth.h"
#include "acquisition/pm515.h"
#include "acquisition/sampling.h"
#include "history/history_store.h"
#include "maintenance/floppy_backup.h"
#include "maintenance/history_clear.h"
#include "maintenance/software_upgrade.h"
#include "operator/commands.h"
#include "operator/event_poll.h"
#include "operator/main_menu.h"
#include "operator/notices.h"
#include "operator/panel.h"
#include "platform/clock.h"
#include "platform/cmos_bytes.h"
#include "platform/display.h"
#include "platform/drive.h"
#include "platform/host.h"
#include "platform/io_ports.h"
#include "platform/printer_port.h"
#include "printing/printer.h"
#include "settings/cmos_store.h"
#include "settings/off_bottom_load.h"
#include "shared/state.h"
#include "ui/kit.h"

namespace kvr {

struct Platform {
  Clock& clock;
  Display& display;
  IoPorts& ports;
  CmosBytes& cmos;
  std::filesystem::path workdir;       // where the data files live
  std::optional<int32_t> master_code;  // installation setting for the password change
  PrinterPort* printer = nullptr;      // nullptr: the spool file "printer.prn" in workdir
};

// Where the maintenance commands find their files.
struct MaintenancePaths {
  // The directory of drive a: (the removable medium), relative to the
  // working directory unless absolute.
  std::filesystem::path drive_a = "a";
  // The installed program file an upgrade replaces, relative to the working
  // directory unless absolute; nullopt: the running program's own file.
  std::optional<std::filesystem::path> program;
};

class Instrument {
 public:
  explicit Instrument(Platform platform, MaintenancePaths paths = {});

  // Start-up. Returns an exit status when start-up ends in a fatal halt
  // (font or history store missing); nullopt when the instrument runs.
  std::optional<int> start();
  // The main loop, until the operator presses the right mouse button.
  void run();
  // Hands what is still held to the files (the CMOS bytes of the last
  // second, history steps the disk refused) and gives back what start-up
  // took; every other value went to its file when it changed.
  void shut_down();
  // The halt after clearing the history or an upgrade: the screen stays as
  // it is (the time box asks for a restart), nothing samples, keys and
  // clicks are dropped, the beeper is silenced; the program rests in passes
  // of the host until it is stopped. The next start is the restart.
  [[noreturn]] void halt();
  bool halted() const { return halted_; }

  // Switches the alarms on the stored limits on (before start): judged by
  // the sampling cycle, acknowledged with the operator's key in every
  // screen, shown as standing notices over the curve window. Without this
  // call nothing of them runs.
  void watch_alarms();

  // Called at the start of every pass of the main loop, when whatever the
  // previous pass opened (a command's screen, a question) has closed: the
  // moment at which checks from outside find the main screen alone.
  // Unset: nothing.
  std::function<void()> main_loop_pass_begins;

  Platform platform;
  State st;
  Screen screen;
  InputQueue input;
  Host host;
  ui::Kit kit;
  Panel panel;
  MainMenu main_menu;
  EventPoll poll;
  Pm515 board;
  CmosStore cmos;
  DepthTracker depth;
  HistoryStore history;
  LagDepth lag;
  Sampler sampler;
  std::unique_ptr<PrinterPort> spool;  // the printer when the platform names none
  Printer printer;
  OperatorCommands commands;
  Notices notices;
  OffBottomLoadFile off_bottom_load;
  Drive drive_a;
  FloppyBackup backup;
  HistoryClear clearing;
  SoftwareUpgrade upgrade;
  std::unique_ptr<Alarms> alarms;  // null unless watch_alarms() switched them on

 private:
  void draw_start_screen();
  void load_palette();
  void main_loop_pass(uint16_t& key);
  // Shows the standing notices the alarms, the stores and the depth call for.
  void update_notices();

  bool halted_ = false;
};

}  // namespace kvr
