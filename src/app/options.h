// SPDX-License-Identifier: MIT

// Command-line options of the kvr program (the automation interface).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shared/datetime.h"
#include "sparkplug/broker_target.h"
#include "wits/wits_target.h"

namespace kvr {

struct Options {
  std::string display = "sdl";    // sdl | headless
  bool fullscreen = false;        // the window full screen
  std::string clock = "system";   // system | virtual
  std::optional<DateTime> start;  // virtual clock start
  double speed = 0.0;             // virtual clock: times the wall clock; 0 = as fast as possible
  std::string board = "sim";      // sim | ports
  std::string rig = "drilling";   // none | drilling
  unsigned rig_seed = 1;
  std::string cmos = "file";  // file (cmos.bin) | nvram
  std::string printer;        // file:PATH | parport:DEVICE | usblp:DEVICE; empty: not given
  std::string drive_a;        // directory of drive a:; empty: the settings' drive_a, else "a"
  std::string drive_c = "c";  // directory standing in for drive c:
  std::string program;        // the installed program file an upgrade replaces; empty: settings, else this program
  std::string script;
  std::string settings;           // installation settings file
  std::string workdir;            // the data directory; empty: the settings' workdir, else the current one
  bool write_demo_setup = false;  // prepare the working directory for the rig simulator
  bool help = false;
  bool version = false;

  // The WITS level 0 feed and its record 01 interval; unset: as the
  // settings file says (else no feed, 5 s).
  std::optional<wits::Target> wits;
  std::optional<double> wits_interval_s;
  // The Sparkplug edge node's broker; unset: as the settings file says.
  std::optional<sparkplug::BrokerTarget> sparkplug;
  // The read-only live view's [ADDRESS:]PORT or off; unset: as the
  // settings file says (else off).
  std::optional<std::string> http;
  // The alarms on the stored limits; unset: as the settings file says
  // (else off).
  std::optional<bool> alarms;
};

// "on" or "off" as a switch; nullopt for anything else.
std::optional<bool> parse_on_off(const std::string& word);

// Parses argv. On a bad option returns false with one line in `error`.
bool parse_options(int argc, char** argv, Options& out, std::string& error);

// "YYYY-MM-DDTHH:MM:SS" → DateTime; nullopt when malformed or out of range.
std::optional<DateTime> parse_datetime(const std::string& s);

std::string usage_text();

}  // namespace kvr
