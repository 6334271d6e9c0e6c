// SPDX-License-Identifier: MIT

// The installation settings the kvr program runs with, and what they decide
// beside the command line, which wins: the data directory, the printer
// device, drive a:, the installed program file and the alarms.
//
// A relative path on the command line is the shell's: from the directory
// the program was started in. A relative path in the settings file, and
// every file an automation script names, is from the data directory.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "app/options.h"
#include "operator/instrument.h"
#include "platform/printer_port.h"
#include "settings/installation_settings.h"

namespace kvr {

struct ProgramSettings {
  std::string file;  // the settings file read (--settings, else kvr.conf)
  InstallationSettings values;
  PrinterDevice printer;
  MaintenancePaths paths;
  std::filesystem::path workdir;  // the data directory; empty: the current one
  bool alarms = false;            // the alarms on the stored limits are watched
};

// Reads the settings file (--settings, else kvr.conf in the --workdir
// directory, else in the current one) before the program enters its data
// directory; what is wrong with it, a printer setting that names no device
// (printing then goes to the default spool file) and an alarms setting that
// is neither on nor off (they stay off) are told on `diagnostics`. A --settings file that does not exist or cannot be
// reached, and a workdir setting that is not an absolute path, are bad
// options: nullopt with one line in `error`.
std::optional<ProgramSettings> read_program_settings(const Options& opt, std::ostream& diagnostics, std::string& error);

// Makes the data directory the working directory, where every data file
// lies. False with one line in `error` when it cannot be entered.
bool enter_data_directory(const ProgramSettings& settings, std::string& error);

}  // namespace kvr
