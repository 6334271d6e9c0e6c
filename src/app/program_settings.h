// The installation settings the kvr program runs with, and what they decide
// beside the command line, which wins: the printer device, drive a:, the
// installed program file and the alarms.
#pragma once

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
  bool alarms = false;  // the alarms on the stored limits are watched
};

// Reads the settings file; what is wrong with it, a printer setting that
// names no device (printing then goes to the default spool file) and an
// alarms setting that is neither on nor off (they stay off), is told on
// `diagnostics`. A --settings file that does not exist or cannot be
// reached is a bad option: nullopt with one line in `error`.
std::optional<ProgramSettings> read_program_settings(const Options& opt, std::ostream& diagnostics, std::string& error);

}  // namespace kvr
