// SPDX-License-Identifier: MIT

// Installation settings: values an installer puts on a rig PC once and the
// operator never sees, read at start-up from a small text file.
//
// File format, one setting a line:
//   # comment
//   master_code = 123456
// Blank lines and lines starting with '#' are skipped; blanks around the key,
// the '=' and the value are ignored. A key may be set once. Keys this
// program does not know are kept but not used, so that a newer settings
// file still starts an older program.
//
// The master code opens the password change when the old password is lost.
// It is therefore a secret: the file must belong to the account running the
// program (or to root) and be readable and writable by its owner only (mode
// 600). A file of another account, or one that group or others may read or
// write, is not used at all; the program says so in one line naming the
// file and the fix, and runs without a master code. The code itself is never printed or
// logged, not even in a message about a malformed line.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace kvr {

// The settings file used when no --settings option names one, relative to
// the working directory.
inline constexpr const char* kDefaultSettingsFile = "kvr.conf";

// Every key the program reads from the settings file. A key is read only
// through a SettingKey, which the compiler accepts only for a name of this
// table, so the table is the whole list: the manual page kvr.conf(5) and
// the example file are checked against it.
inline constexpr std::string_view kSettingKeys[] = {"master_code",
                                                    "workdir",
                                                    "printer",
                                                    "drive_a",
                                                    "program",
                                                    "wits",
                                                    "wits_interval",
                                                    "wits_well",
                                                    "wits_sidetrack",
                                                    "sparkplug",
                                                    "sparkplug_group",
                                                    "sparkplug_node",
                                                    "sparkplug_interval",
                                                    "sparkplug_user",
                                                    "sparkplug_password",
                                                    "sparkplug_ca",
                                                    "sparkplug_backfill",
                                                    "http",
                                                    "http_token",
                                                    "alarms"};

// The name of a key of kSettingKeys, checked when the program is compiled.
class SettingKey {
 public:
  // A name not in kSettingKeys is not a constant expression here, and so
  // does not compile: add the key to the table (and to kvr.conf(5)).
  consteval SettingKey(const char* name) : name_(name) {
    if (std::find(std::begin(kSettingKeys), std::end(kSettingKeys), name_) == std::end(kSettingKeys))
      throw "not a key of kSettingKeys";
  }
  constexpr std::string_view name() const { return name_; }

 private:
  std::string_view name_;
};

struct InstallationSettings {
  // Six decimal digits, never 0 (a blank password entry reads as 0, so a
  // master code of 0 would open the password change to anyone).
  std::optional<int32_t> master_code;
  // Every other setting by its key, the value as written.
  std::map<std::string, std::string, std::less<>> values;

  // The value of `key`; nullopt when the file does not set it.
  std::optional<std::string> value(SettingKey key) const;
};

// Reads the settings file. A missing file yields no settings and no message.
// A file that cannot be read, that belongs to another account (root
// excepted), that group or others may read or write, or
// that holds a malformed line, a repeated key or a malformed master_code yields no settings and
// one line on `diagnostics` naming the file and what to do about it.
InstallationSettings load_installation_settings(const std::filesystem::path& file, std::ostream& diagnostics);

}  // namespace kvr
