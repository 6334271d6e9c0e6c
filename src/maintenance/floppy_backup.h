// SPDX-License-Identifier: MIT

// The floppy backup "软盘备份": the history from the surface down to the
// present hole depth, taken from the history store in memory, written as
// the file "hsdata.dat" on the removable medium (drive a:), created anew
// every time. Backup record i sits at byte 24·i: the depth i / 10 m, then
// history fields 0, 1, 3, 4 and 5 (field 2, the return flow, is not
// copied), six little-endian floats; there are
// N = trunc(YYY[yyy::kHoleDepth] × 10) records.
//
// The new backup is written beside the old one, as "hsdata.dat.new", and
// renamed over it only when it is whole and flushed: whatever goes wrong,
// and wherever the power or the program stops, the medium holds the old
// backup or the whole new one (a full medium keeps the old one). The
// operator takes the medium away when the completion box says so, so the
// backup is checked to the end: every write, the flushes of the file and
// of the medium's directory, the close and the rename. When any step
// fails, the side file is removed and the operator is asked "软盘错误" /
// "再试一次吗？"; yes repeats the whole backup. ERROR is set when one of
// the backup's own calls reports a device error (no medium,
// write-protected, full, damaged). A symbolic link or anything else that
// is not a regular file where the backup or its side file stands is such
// an error too: nothing is written through it. A side file that cannot
// be created for any other reason ends the backup without a message.
//
// Sampling does not run while the file is written; it runs in the dialogs.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "history/history_store.h"
#include "platform/drive.h"
#include "shared/state.h"
#include "ui/kit.h"

namespace kvr {

inline constexpr const char* kBackupFileName = "hsdata.dat";
inline constexpr size_t kBackupRecordBytes = 24;

// N = trunc(YYY[yyy::kHoleDepth] × 10): whole 0.1 m steps of the hole depth,
// within the history store.
uint32_t backup_record_count(const State& st);

// Backup records 0 … n − 1 from the history store.
std::vector<uint8_t> backup_bytes(HistoryStore& history, uint32_t n);

class FloppyBackup {
 public:
  // disptime: writes "请稍候..." (1) into the time box.
  FloppyBackup(State& st, ui::Kit& kit, HistoryStore& history, Drive& drive_a, std::function<void(int)> disptime)
      : st_(st), kit_(kit), history_(history), drive_a_(drive_a), disptime_(std::move(disptime)) {}

  // The menu command: asks "历史数据存软盘" / "存盘否？", on yes copydisk.
  void command();
  // Writes the backup file, with the retry dialog and the completion box.
  void copydisk();

 private:
  enum class Outcome { kDone, kFailed, kNotCreated };
  // One attempt: the side file written, flushed and renamed over the
  // backup; on a failure the side file is removed.
  Outcome write_backup();
  bool ask_retry();

  State& st_;
  ui::Kit& kit_;
  HistoryStore& history_;
  Drive& drive_a_;
  std::function<void(int)> disptime_;
};

}  // namespace kvr
