// SPDX-License-Identifier: MIT

// The software upgrade "版本升级" (behind the access password, which the
// caller checks): the new program "kvr.exe" on the removable medium (drive
// a:) replaces the installed program file, and the instrument halts so that
// the next start runs the new program.
//
// The upgrade file must be a program this machine can run; anything else
// is treated as no upgrade file ("没找到升级文件" / "无法升级！") before
// anything has been changed. A device error while the medium is searched
// asks "软盘错误" / "再试一次吗？"; so does a symbolic link or anything else
// that is not a regular file as the upgrade file (nothing is read through
// it). Once the operator confirms, update frees the history in memory,
// reads the whole file (loadfile) and writes it beside the installed
// program as its side file (made exclusively, a leftover removed first),
// gives it the installed file's owner, group, mode and file capabilities,
// flushes it and renames it over the installed file, so that a failed copy
// leaves the installed file as it was. What the new file cannot keep (a
// program without the privilege to set capabilities or to give a file to
// another user) is said on stderr, with the remedy. It reports "升级完成"
// or "升级失败", then the instrument halts either way: the history in
// memory is gone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "history/history_store.h"
#include "platform/drive.h"
#include "shared/state.h"
#include "ui/kit.h"

namespace kvr {

inline constexpr const char* kUpgradeFileName = "kvr.exe";

class SoftwareUpgrade {
 public:
  // installed: the program file to replace; nullopt: the running program's
  // own file. disptime writes "请稍候..." (1) into the time box.
  SoftwareUpgrade(State& st, ui::Kit& kit, HistoryStore& history, Drive& drive_a,
                  std::optional<std::filesystem::path> installed, std::function<void(int)> disptime)
      : st_(st),
        kit_(kit),
        history_(history),
        drive_a_(drive_a),
        installed_(std::move(installed)),
        disptime_(std::move(disptime)) {}

  // The command after the password check. True when update has run and the
  // instrument must now halt (the caller writes "请重开机").
  bool command();
  // Frees the history blocks, copies the upgrade file over the installed
  // program and reports the outcome.
  void update();
  // The whole of a file on drive a:, or nullopt when it cannot be read
  // (ERROR tells whether the medium failed).
  std::optional<std::vector<uint8_t>> loadfile(std::string_view name);
  // Removes the side file an upgrade cut short may have left beside the
  // installed program (start-up does this).
  void remove_leftover() const;

 private:
  enum class Search { kFound, kNotFound, kMediumError };
  // Looks for the upgrade file and checks that it is a program for this
  // machine; ERROR is set on a device error.
  Search search();
  // Whether a file (its first bytes and its size) is a program this
  // machine can run.
  bool is_program(std::span<const uint8_t> head, uint64_t file_bytes);
  // The installed program file, a link taken to the file it names.
  std::optional<std::filesystem::path> installed_file() const;
  bool install(const std::vector<uint8_t>& program);

  State& st_;
  ui::Kit& kit_;
  HistoryStore& history_;
  Drive& drive_a_;
  std::optional<std::filesystem::path> installed_;
  std::function<void(int)> disptime_;
};

}  // namespace kvr
