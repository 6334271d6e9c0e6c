// SPDX-License-Identifier: MIT

#include "maintenance/history_clear.h"

#include <array>
#include <string_view>
#include <vector>

#include "history/history_record.h"
#include "shared/gb2312.h"

namespace kvr {
namespace {

// The mark of the decision's slot.
constexpr std::string_view kDecisionMark = "KVRC";

// The two history files a clearing makes anew, empty, at the size each is
// created with.
struct EmptyFile {
  const char* name;
  size_t bytes;
};
constexpr std::array<EmptyFile, 2> kEmptyFiles = {{
    {kHistoryFileName, kCreatedRecords* kRecordBytes},
    {kStopTimeFileName, kCreatedRecords* kStopTimeBytes},
}};

std::optional<FileIdentity> identity_of(File& file) {
  const std::optional<File::Facts> facts = file.facts();
  if (!facts || !facts->regular) return std::nullopt;
  return FileIdentity{facts->device, facts->inode};
}

// Which file stands by a name in the directory (a regular one only).
std::optional<FileIdentity> identity_in(Directory& dir, std::string_view name) {
  File file = dir.open(name, File::Open::kReadRegular);
  return identity_of(file);
}

// An empty history file written as the side file of its name and flushed:
// which file it is.
std::optional<FileIdentity> write_empty_side_file(Directory& dir, const EmptyFile& empty) {
  File side = dir.create_side_file(empty.name, 0644);
  const std::vector<uint8_t> zeros(empty.bytes, 0);
  const bool written = side.write_at(0, zeros.data(), zeros.size()) && side.sync_data();
  const std::optional<FileIdentity> id = written ? identity_of(side) : std::nullopt;
  return side.close() && id ? id : std::nullopt;
}

}  // namespace

bool HistoryClear::command() {
  if (!kit_.ask(10, 100, 20, 100, gb("历史数据清除"), gb("本功能耗时至少半分钟，  清除否？"))) return false;
  disptime_(1);
  Directory dir = Directory::open(dir_);
  const std::optional<HistoryFileIdentities> files = decide(dir);
  if (!files) {
    kit_.ask(10, 100, 20, 100, gb("数据清除失败"), gb("历史数据未改动"));
    return false;
  }
  stop_sampling_();
  const bool finished = finish(dir, *files);
  st_.YYY[yyy::kLagDepth] = 0.0f;
  st_.KZJS = 0.0f;
  kit_.ask(10, 100, 20, 100, gb(finished ? "数据清除完成" : "数据清除失败"), gb("请重新开机"));
  return true;
}

std::optional<HistoryFileIdentities> HistoryClear::decide(Directory& dir) {
  const auto undo = [&] {
    dir.remove(kClearingFileName);
    for (const EmptyFile& f : kEmptyFiles) dir.remove_side_file(f.name);
  };
  const std::optional<FileIdentity> records = write_empty_side_file(dir, kEmptyFiles[0]);
  const std::optional<FileIdentity> stops = records ? write_empty_side_file(dir, kEmptyFiles[1]) : std::nullopt;
  if (!stops) {
    undo();
    return std::nullopt;
  }
  const HistoryFileIdentities files{*records, *stops};
  // A decision that an earlier start could not finish gives way to this one.
  bool ok = dir.remove(kClearingFileName);
  File decision = dir.open(kClearingFileName, File::Open::kCreateNew);
  const FilesSlot slot = files_slot(kDecisionMark, files);
  ok = ok && decision.write_at(0, slot.data(), slot.size()) && decision.sync_data();
  ok = decision.close() && ok && dir.sync();
  if (!ok) {
    undo();
    return std::nullopt;
  }
  return files;
}

bool HistoryClear::finish(Directory& dir, const HistoryFileIdentities& files) {
  const std::array<FileIdentity, 2> decided = {files.records, files.stops};
  for (size_t i = 0; i < kEmptyFiles.size(); ++i) {
    const char* name = kEmptyFiles[i].name;
    if (identity_in(dir, side_file_name(name)) == decided[i]) {
      if (!dir.install_side_file(name)) return false;
    } else if (identity_in(dir, name) != decided[i]) {
      // Neither the new file nor its side file is there (a disk that lost
      // one): an empty file of its own takes the place.
      if (!write_empty_side_file(dir, kEmptyFiles[i]) || !dir.install_side_file(name)) return false;
    }
  }
  if (!dir.sync()) return false;
  // HHH, LSTHHH, JS, ZTWZ to 0, ZWGG re-anchored, JS, ZTWZ, HHH stored and
  // flushed one by one.
  depth_.clear_positions();
  if (cmos_.unsynced()) return false;
  return dir.remove(kClearingFileName) && dir.sync();
}

bool HistoryClear::finish_interrupted() {
  Directory dir = Directory::open(dir_);
  const std::filesystem::path decision_file = dir_ / kClearingFileName;
  File decision = dir.open(kClearingFileName, File::Open::kReadRegular);
  if (!decision.is_open()) {
    if (!decision.missing())
      report_unusable_file(decision_file, decision.error_text(), "no clearing of the history is taken from it");
    return true;
  }
  FilesSlot slot{};
  const size_t read = decision.read_at(0, slot.data(), slot.size());
  decision.close();
  const std::optional<HistoryFileIdentities> files =
      files_in_slot(kDecisionMark, std::span<const uint8_t>(slot.data(), read));
  if (!files) {
    // Torn before it was whole: the clearing was never decided.
    report_unusable_file(decision_file, "a clearing of the history cut short before it was decided",
                         "the history and the positions are kept");
    dir.remove(kClearingFileName);
    dir.sync();
    return true;
  }
  if (!finish(dir, *files)) {
    const std::string why = dir.error() ? " (" + dir.error_text() + ")" : "";
    report_unusable_file(decision_file, "a clearing of the history was cut short and cannot be finished" + why,
                         "the start stops here, the files as they are; start again once the disk takes writes");
    return false;
  }
  report_unusable_file(decision_file, "a clearing of the history had been cut short",
                       "it is finished: the history is empty, hole depth, bit position and hook counter are 0");
  return true;
}

}  // namespace kvr
