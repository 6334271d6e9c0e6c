// SPDX-License-Identifier: MIT

#include "maintenance/floppy_backup.h"

#include <algorithm>
#include <array>

#include "shared/gb2312.h"
#include "shared/le_bytes.h"
#include "shared/truncate.h"

namespace kvr {
namespace {

// The history fields a backup record carries after the depth.
constexpr std::array<int, 5> kBackupFields = {0, 1, 3, 4, 5};

}  // namespace

uint32_t backup_record_count(const State& st) {
  const int32_t n = trunc32(static_cast<double>(st.YYY[yyy::kHoleDepth]) * 10.0);
  return static_cast<uint32_t>(std::clamp<int64_t>(n, 0, HistoryStore::kEntries));
}

std::vector<uint8_t> backup_bytes(HistoryStore& history, uint32_t n) {
  std::vector<uint8_t> bytes(static_cast<size_t>(n) * kBackupRecordBytes);
  uint8_t* out = bytes.data();
  for (uint32_t i = 0; i < n; ++i) {
    le::put_f32(out, static_cast<float>(i / 10.0));
    out += 4;
    for (int k : kBackupFields) {
      float v = 0.0f;
      history.loaddata(k, static_cast<uint16_t>(i), &v);
      le::put_f32(out, v);
      out += 4;
    }
  }
  return bytes;
}

void FloppyBackup::command() {
  if (kit_.ask(10, 100, 20, 100, gb("历史数据存软盘"), gb("存盘否？"))) copydisk();
}

void FloppyBackup::copydisk() {
  for (;;) {
    st_.ERROR = 0;
    const Outcome outcome = write_backup();
    if (outcome == Outcome::kDone) break;
    if (outcome == Outcome::kNotCreated) return;
    if (!ask_retry()) return;
  }
  kit_.ask(10, 100, 20, 100, gb("软盘备份完成"), gb("软驱灯灭5秒后可取  出盘片"));
}

FloppyBackup::Outcome FloppyBackup::write_backup() {
  const auto medium_error = [&](bool device_error) {
    if (device_error) st_.ERROR = 1;
    return Outcome::kFailed;
  };
  Directory medium = drive_a_.open_directory();
  if (!medium.is_open()) return medium.device_error() ? medium_error(true) : Outcome::kNotCreated;
  // Only a backup file, or nothing, may stand where the backup goes.
  if (medium.entry(kBackupFileName) == Directory::Entry::kOther) return medium_error(true);
  File side = medium.create_side_file(kBackupFileName, 0644);
  if (!side.is_open()) return side.device_error() ? medium_error(true) : Outcome::kNotCreated;
  disptime_(1);
  const std::vector<uint8_t> bytes = backup_bytes(history_, backup_record_count(st_));
  bool ok = side.write_at(0, bytes.data(), bytes.size()) && side.sync_all();
  bool device_error = !ok && side.device_error();
  const bool closed = side.close();
  device_error = device_error || (!closed && side.device_error());
  ok = ok && closed;
  if (ok && !medium.install_side_file(kBackupFileName)) {
    ok = false;
    device_error = medium.device_error();
  }
  if (!ok) {
    // A partial backup must not pass for a whole one on the operator's desk.
    medium.remove_side_file(kBackupFileName);
    return medium_error(device_error);
  }
  // The new directory entry must be on the medium too before it leaves.
  if (!medium.sync()) return medium_error(medium.device_error());
  return Outcome::kDone;
}

bool FloppyBackup::ask_retry() { return kit_.ask(10, 100, 20, 100, gb("软盘错误"), gb("再试一次吗？")) != 0; }

}  // namespace kvr
