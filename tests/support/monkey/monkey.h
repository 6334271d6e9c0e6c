// SPDX-License-Identifier: MIT

// The monkey: the whole instrument on the simulated rig, drilling, driven by
// random keys, clicks, held buttons and drags over every command, screen and
// dialog it has, with the printer, the medium in drive a: and the board's
// inputs changing under it, and checked after every event.
//
// It runs in this process, headless, on a virtual clock: the instrument is
// composed as the program composes it, events go into its input queue from
// a pass hook of its host (every wait of the program runs those), and the
// checks run there and at the start of every main-loop pass. Everything
// follows from the seed: world w of seed S (a fresh working directory with
// a demo set-up, its own rig and its own random stream) plays the same
// events every time, so a failure is replayed by running that world again.
//
// A world holds several runs of the instrument: a run ends with the right
// mouse button (then the shut-down), in the halt after clearing the history
// or after an upgrade, or in a power cut once it has had its share of
// events; the next run starts the instrument again on the files the last
// one left.
//
// What must hold:
//   * at every pass: the status byte has no bit beyond the six lamps, and a
//     sampling cycle ran since the previous pass (whatever screen, dialog,
//     held button or printer wait the program is in);
//   * at every event: the tick is 10 hundredths on the channel check and
//     the calibration screens and 100 everywhere else; the scroll
//     positions are in range; the data files have their fixed sizes (the
//     history and a backup whole records), no side file of a replacement is
//     left, the installed program is a whole program; the time box shows
//     the time of the last second or two (or "请稍候..." for a moment);
//   * at every main-loop pass: the tick is 100, the menu shows its
//     commands, and the measurement panel and the menu look as their own
//     drawing routines draw them (no dialog or screen left behind);
//   * in the halt: "请重开机", nothing samples, input is refused;
//   * no screen is a trap: a screen not left after a number of events gets
//     its documented way out (Esc for a question or an input window, a
//     main-menu key for a settings or service screen, a ready printer for
//     a printer wait), and the main loop must be back soon after;
//   * no hang without passes: a watch thread ends the process when no pass
//     comes for a minute of wall time.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/input.h"

namespace kvr::monkey {

// One thing the monkey does. Keys and the mouse are its input events, the
// ones it counts; the others change the world around the instrument.
struct Event {
  // kCut: the power goes (the run ends there, the next one starts).
  enum class Kind { kKey, kPress, kMove, kPrinter, kFloppy, kUpgradeFile, kAdc, kDin, kPulses, kCut };
  Kind kind = Kind::kKey;
  int gap = 0;  // passes after the previous event (or its release)
  // kKey: the key by name (as an automation script names it) or, empty,
  // the raw keystroke.
  std::string name;
  KeyStroke key{};
  // kPress: where the buttons go down, and where the pointer is dragged to
  // while they are held (x2 < 0: not moved); kMove: where the pointer goes.
  int x = 0, y = 0, x2 = -1, y2 = -1;
  uint8_t buttons = kMouseLeft;
  // kPress: passes the buttons are held. kPrinter, kAdc: passes the state
  // lasts (0: until changed again).
  int hold = 1;
  // kPrinter "ready" | "busy" | "absent"; kFloppy "in" | "out" |
  // "protected"; kUpgradeFile "program" | "text" | "cut" | "none".
  std::string what;
  long number = 0;  // printer: bytes until busy; floppy: capacity (−1 none); adc, din: channel; pulses: counter
  long value = 0;   // adc: code (−1: back to the rig); din: 0 or 1; pulses: how many

  bool input() const { return kind == Kind::kKey || kind == Kind::kPress || kind == Kind::kMove; }
  // One line of a monkey script: "+GAP VERB ARGS".
  std::string text() const;
  // A line of a monkey script; nullopt when it is not one.
  static std::optional<Event> parse(const std::string& line);
};

// A monkey script: one event a line, '#' starts a comment.
std::vector<Event> parse_script(const std::string& text);

// How a world starts.
struct WorldSetup {
  uint64_t rig_seed = 1;
  double start_depth_m = 1500.0;               // where the rig drills at the start
  int32_t password = 0;                        // in the CMOS bytes; 0 none
  std::optional<int32_t> master_code = 13579;  // installation setting
  bool upgrade_on_medium = true;               // a whole program as a:kvr.exe
};

struct Options {
  uint64_t seed = 1;
  long events = 30000;  // input events in all
  long events_per_world = 4000;
  long events_per_run = 1500;  // then a power cut
  // A screen that has not given the main loop back after this many events
  // gets its way out.
  long watchdog_events = 300;
  long only_world = -1;         // ≥ 0: that world alone (a replay)
  bool trace = false;           // every event on the log
  std::ostream* log = nullptr;  // progress, the trace and a failure's story; nullptr: std::cerr
};

struct Report {
  long events = 0;      // input events
  long env_events = 0;  // printer, medium, upgrade file, board
  long passes = 0;
  long worlds = 0;
  long runs = 0;
  std::map<std::string, long> run_ends;       // how runs ended
  std::map<std::string, long> entered;        // screen (with its dialog) → times it came up
  std::map<std::string, long> events_on;      // screen → events sent to it
  std::map<std::string, long> escapes;        // screen → times the watchdog sent its way out
  std::map<std::string, long> lamp_switches;  // status lamp → times it changed at the main loop
  long main_loop_checks = 0;                  // main-loop passes whose screen was compared
  long printouts = 0;                         // reports and dumps the printer finished
  double wall_s = 0.0;
  std::string failure;  // empty when everything held

  std::string summary() const;
};

Report run_monkey(const Options& options);

// One world with the setup given, played from a script instead of random
// events, then left alone for `settle_passes`; checked as the random
// monkey checks. For the regression cases of what the monkey found.
Report play_script(const std::vector<Event>& script, const WorldSetup& setup, long settle_passes = 500,
                   std::ostream* log = nullptr);

}  // namespace kvr::monkey
