// SPDX-License-Identifier: MIT

// The history's files on the disk: "hsdata.dat" (records), "hsstop.dat"
// (stop times) and the step journal "hslog.dat" beside them. A step is on
// stable storage when write returns true, at the cost of about one flush:
// the record and the stop time go into their files unflushed and, as one
// entry, into the journal, which is flushed. Every StepJournal::kEntries
// steps both history files are flushed as well (a checkpoint), which frees
// the journal's slots; the journal keeps the steps of the checkpoint too,
// so that it always holds the newest steps in the order written, and a
// start after a cut knows which step the hole reached whatever the CMOS
// positions kept. A step the disk refuses is not lost: it is kept (the
// newest per index) and written again, with every other kept step, at the
// next write or retry. After a refused write or flush the history files
// may have lost what they held unflushed, so everything written since the
// last checkpoint goes into them again and the next success is a
// checkpoint. A journal that cannot be written costs no step: the
// checkpoint makes the step durable instead, and the journal is started
// afresh as soon as it can be.
//
// Every flush opens the files afresh, so that a file replaced or removed
// in the meantime is the one written (a missing one is created, with its
// directory entry made durable).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "history/step_journal.h"

namespace kvr {

class HistoryFiles {
 public:
  explicit HistoryFiles(const std::filesystem::path& dir);

  // Start-up, once the history files exist: the journal's steps for these
  // very files, oldest first (for the caller to lay over what it loaded).
  // They are kept, and the next write or retry writes them into the files
  // with a checkpoint; the journal keeps them until newer steps take their
  // slots. A journal for other files (a cleared history) is left out, a
  // damaged one is reported on stderr and left out; either, or a missing
  // one, is started afresh for these files at once.
  std::vector<StepEntry> recover();
  // The index of the newest step recover() found: the step the hole had
  // reached when the program last wrote one. Nothing when it found none.
  std::optional<uint32_t> newest_step() const { return newest_; }

  // Keeps the step and writes it with every kept step. True when all of
  // them are on stable storage; false when they are all kept for later.
  bool write(const StepEntry& step);
  // Writes the kept steps again. True when none is left.
  bool retry();

  // Steps still waiting to be written.
  size_t pending() const { return pending_.size(); }
  // Steps written since the last checkpoint, whose flushed copy is the
  // journal's alone (0 right after a checkpoint).
  size_t journaled() const { return journaled_.size(); }
  // The file the last failure concerned, and why (the system's text).
  const std::filesystem::path& failed_file() const { return failed_file_; }
  const std::string& failure() const { return failure_; }

  const std::filesystem::path& records_path() const { return records_path_; }
  const std::filesystem::path& stops_path() const { return stops_path_; }

 private:
  bool flush();
  bool fail(const std::filesystem::path& file, const std::string& why);
  std::optional<HistoryFileIdentities> identities() const;
  void report_journal_failure();
  // The journal could not be written: reported once, not used until it is
  // started afresh.
  void journal_lost();

  std::filesystem::path records_path_;
  std::filesystem::path stops_path_;
  StepJournal journal_;
  // Bounded by the 16-bit record index space, since a newer step replaces
  // an older one of the same index.
  std::map<uint32_t, StepEntry> pending_;
  // The steps the journal holds since the last checkpoint: what the history
  // files may still lack on the disk.
  std::vector<StepEntry> journaled_;
  // The files the journal's header names; unset while it names none that
  // exist (so its slots may not be used until it is started afresh).
  std::optional<HistoryFileIdentities> journal_files_;
  // A failure leaves the history files' unflushed writes in doubt: write
  // the journaled steps again, and make the next success a checkpoint.
  bool rewrite_due_ = false;
  bool checkpoint_due_ = false;
  // A file the last flush created needs its directory entry flushed.
  bool directory_sync_due_ = false;
  bool journal_failing_ = false;
  // The steps recover() found are waiting for their checkpoint; they are
  // in the journal already.
  bool recovering_ = false;
  std::optional<uint32_t> newest_;
  std::filesystem::path failed_file_;
  std::string failure_;
};

}  // namespace kvr
