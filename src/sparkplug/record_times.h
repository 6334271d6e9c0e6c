// SPDX-License-Identifier: MIT

// "sptimes.dat": when each history record of the well was written (layout
// in docs/formats/sptimes.md). The history files have no room for it, and a
// record the broker has not acknowledged yet goes out later marked
// historical with the time it was made. One slot per record index, written
// as the record is handed to the history and flushed with the cursor (and
// at most once a second otherwise): a power cut may lose the times of the
// records of the last second, which then go out without one, as the
// records written before the node first ran do.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "history/step_journal.h"
#include "platform/files.h"

namespace kvr::sparkplug {

inline constexpr const char* kRecordTimesFileName = "sptimes.dat";

class RecordTimes {
 public:
  static constexpr uint64_t kHeaderBytes = 64;
  static constexpr uint64_t kSlotBytes = 8;

  // Opens the file for the history file `history`; a missing file, or one
  // kept for another history file (a cleared well), is started afresh.
  RecordTimes(const std::filesystem::path& file, const FileIdentity& history);

  // The time record `index` was written, in ms since 1970 (UTC).
  void write(uint16_t index, uint64_t epoch_ms);
  // nullopt when not known.
  std::optional<uint64_t> read(uint16_t index);
  // Makes the times written so far durable (nothing to do when none).
  void flush();
  bool dirty() const { return dirty_; }

 private:
  void start_afresh(const FileIdentity& history);
  void failed(const std::string& why);

  std::filesystem::path path_;
  File file_;
  bool dirty_ = false;
  bool failing_ = false;
};

}  // namespace kvr::sparkplug
