// SPDX-License-Identifier: MIT

#include "app/program_settings.h"

#include <filesystem>

#include "shared/printable.h"

namespace kvr {
namespace {

// A path of the command line, read before the data directory is entered.
std::filesystem::path from_start_directory(const std::filesystem::path& p) {
  return p.empty() ? p : std::filesystem::absolute(p);
}

// The printer: the command line, else the settings file, else the spool
// file in the data directory.
PrinterDevice choose_printer(const Options& opt, const ProgramSettings& s, std::ostream& diagnostics) {
  if (!opt.printer.empty()) {
    PrinterDevice device = *parse_printer_device(opt.printer);
    if (device.kind == PrinterDevice::Kind::kFile) device.path = from_start_directory(device.path).string();
    return device;
  }
  std::string spec = s.values.value("printer").value_or(kDefaultPrinterDevice);
  if (!parse_printer_device(spec)) {
    diagnostics << "kvr: " << s.file << ": printer '" << printable(spec)
                << "' is not file:PATH, parport:DEVICE or usblp:DEVICE; printing to " << kDefaultPrinterDevice << "\n";
    spec = kDefaultPrinterDevice;
  }
  return *parse_printer_device(spec);
}

// The drives and the installed program: the command line, else the
// settings file, else drive directory "a" in the data directory and this
// program's own file.
MaintenancePaths choose_paths(const Options& opt, const ProgramSettings& s) {
  const auto setting = [&](const std::string& option, SettingKey key) -> std::optional<std::string> {
    if (!option.empty()) return from_start_directory(option).string();
    return s.values.value(key);
  };
  MaintenancePaths paths;
  paths.drive_a = setting(opt.drive_a, "drive_a").value_or("a");
  if (auto program = setting(opt.program, "program")) paths.program = *program;
  return paths;
}

// The alarms: the command line, else the settings file, else off.
bool choose_alarms(const Options& opt, const ProgramSettings& s, std::ostream& diagnostics) {
  if (opt.alarms) return *opt.alarms;
  const auto setting = s.values.value("alarms");
  if (!setting) return false;
  if (const auto on = parse_on_off(*setting)) return *on;
  diagnostics << "kvr: " << s.file << ": alarms '" << printable(*setting) << "' is neither on nor off; alarms off\n";
  return false;
}

}  // namespace

std::optional<ProgramSettings> read_program_settings(const Options& opt, std::ostream& diagnostics,
                                                     std::string& error) {
  if (!opt.settings.empty()) {
    // A named settings file that cannot be reached (a directory that may not
    // be searched, a name too long) is a bad option like a missing one.
    std::error_code unreachable;
    const bool there = std::filesystem::exists(opt.settings, unreachable);
    if (unreachable) {
      error = "settings file " + opt.settings + ": " + unreachable.message();
      return std::nullopt;
    }
    if (!there) {
      error = "settings file " + opt.settings + " does not exist";
      return std::nullopt;
    }
  }
  ProgramSettings s;
  s.file = !opt.settings.empty() ? opt.settings
           : opt.workdir.empty() ? std::string(kDefaultSettingsFile)
                                 : (std::filesystem::path(opt.workdir) / kDefaultSettingsFile).string();
  s.values = load_installation_settings(s.file, diagnostics);
  s.printer = choose_printer(opt, s, diagnostics);
  s.paths = choose_paths(opt, s);
  s.alarms = choose_alarms(opt, s, diagnostics);
  if (!opt.workdir.empty()) {
    s.workdir = from_start_directory(opt.workdir);
  } else if (auto workdir = s.values.value("workdir")) {
    s.workdir = *workdir;
    if (!s.workdir.is_absolute()) {
      error = s.file + ": workdir '" + printable(*workdir) + "' is not an absolute path";
      return std::nullopt;
    }
  }
  return s;
}

bool enter_data_directory(const ProgramSettings& settings, std::string& error) {
  if (settings.workdir.empty()) return true;
  std::error_code failed;
  std::filesystem::current_path(settings.workdir, failed);
  if (!failed) return true;
  error = "cannot enter the data directory " + printable(settings.workdir.string()) + ": " + failed.message();
  return false;
}

}  // namespace kvr
