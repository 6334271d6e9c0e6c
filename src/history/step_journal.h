// SPDX-License-Identifier: MIT

// "hslog.dat", the journal of the history steps: what lets a step's record
// and its stop time reach stable storage together with one flush. Each step
// is written into "hsdata.dat" and "hsstop.dat" without a flush and into
// the next slot of this small file, which is flushed; the two history files
// are flushed only every kEntries steps (a checkpoint), after which the
// slots are used again. After a power cut the start-up finds in the journal
// every step since the last checkpoint and writes it into the history files
// once more. The layout is in docs/formats/hslog.md.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_record.h"

namespace kvr {

inline constexpr const char* kStepJournalFileName = "hslog.dat";

// Which file a history file is (platform's File::Facts device and inode):
// the journal holds steps for two particular files, not for whatever files
// bear their names later (a cleared history is two new files).
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct HistoryFileIdentities {
  FileIdentity records;
  FileIdentity stops;
  bool operator==(const HistoryFileIdentities&) const = default;
};

// One step as both history files receive it.
struct StepEntry {
  uint32_t index = 0;
  RecordBytes record{};
  std::array<uint8_t, kStopTimeBytes> stop{};
  bool operator==(const StepEntry&) const = default;
};

class StepJournal {
 public:
  static constexpr size_t kSlotBytes = 64;  // a slot never straddles a disk sector
  static constexpr uint32_t kSlots = 64;    // slot 0 is the header
  static constexpr uint32_t kEntries = kSlots - 1;
  static constexpr size_t kBytes = kSlots * kSlotBytes;

  explicit StepJournal(std::filesystem::path path) : path_(std::move(path)) {}

  // What start-up finds in the journal (read in one go).
  struct Found {
    bool present = false;   // the file is there and could be read
    bool unusable = false;  // something is there that cannot be read (reported on stderr)
    bool damaged = false;   // it is there, but its header is not one this program wrote
    HistoryFileIdentities files;
    std::vector<StepEntry> entries;  // whole entries, oldest first
  };
  Found read();

  // Starts the journal afresh for these files: header and empty slots,
  // flushed (with its directory entry when it is created). True when it is
  // on stable storage.
  bool reset(const HistoryFileIdentities& files);
  // Writes the entries into the next slots and flushes the journal once.
  // True when they are on stable storage. The caller sees to it that no
  // more than kEntries go in between two resets or checkpoints.
  bool append(std::span<const StepEntry> entries);

  const std::filesystem::path& path() const { return path_; }
  // Why the last reset or append failed (the system's text).
  const std::string& failure() const { return failure_; }

 private:
  std::filesystem::path path_;
  uint32_t next_sequence_ = 1;
  std::string failure_;
};

// A slot that names the two history files, sealed: a four-letter mark
// (the journal's header "KVRJ", the clearing's decision "KVRC"), version 1,
// each file's device and inode, a CRC-32 of the rest (docs/formats/hslog.md).
using FilesSlot = std::array<uint8_t, StepJournal::kSlotBytes>;
FilesSlot files_slot(std::string_view mark, const HistoryFileIdentities& files);
// The files such a slot names; nullopt for a slot without that mark, of
// another version, or whose check fails (a torn or foreign one).
std::optional<HistoryFileIdentities> files_in_slot(std::string_view mark, std::span<const uint8_t> bytes);

}  // namespace kvr
