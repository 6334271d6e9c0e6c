// SPDX-License-Identifier: MIT

#include "history/history_files.h"

#include <array>

#include "platform/files.h"

namespace kvr {
namespace {

std::optional<FileIdentity> identity_of(File& file) {
  const std::optional<File::Facts> facts = file.facts();
  if (!facts || !facts->regular) return std::nullopt;
  return FileIdentity{facts->device, facts->inode};
}

// A history file opened for the writes of one flush, created when missing.
struct OpenedFile {
  File file;
  bool created = false;
};

OpenedFile open_for_update(const std::filesystem::path& path) {
  OpenedFile f{File::open(path, File::Open::kUpdate)};
  if (f.file.missing()) {
    f.file = File::open(path, File::Open::kCreateNew);
    f.created = f.file.is_open();
  }
  return f;
}

}  // namespace

HistoryFiles::HistoryFiles(const std::filesystem::path& dir)
    : records_path_(dir / kHistoryFileName),
      stops_path_(dir / kStopTimeFileName),
      journal_(dir / kStepJournalFileName) {}

std::optional<HistoryFileIdentities> HistoryFiles::identities() const {
  File records = File::open(records_path_, File::Open::kReadRegular);
  File stops = File::open(stops_path_, File::Open::kReadRegular);
  const std::optional<FileIdentity> r = identity_of(records), s = identity_of(stops);
  if (!r || !s) return std::nullopt;
  return HistoryFileIdentities{*r, *s};
}

std::vector<StepEntry> HistoryFiles::recover() {
  StepJournal::Found found = journal_.read();
  if (found.damaged) {
    report_unusable_file(journal_.path(), "not a step journal of this program",
                         "its contents are left out and it is started afresh");
  }
  // History files that cannot be used leave the journal as it is.
  const std::optional<HistoryFileIdentities> files = identities();
  if (!files) return {};
  if (found.present && !found.damaged && found.files == *files) {
    journal_files_ = found.files;
    if (found.entries.empty()) return {};
    // Written into the history files and flushed there by the next write or
    // retry. The journal keeps them as it keeps the steps of a checkpoint:
    // the newest of them is where the hole stood, for this start and, until
    // newer steps are journaled, for the next.
    newest_ = found.entries.back().index;
    for (const StepEntry& e : found.entries) pending_[e.index] = e;
    recovering_ = checkpoint_due_ = true;
    return std::move(found.entries);
  }
  // None, a damaged one, or one of files that are gone: the journal starts
  // afresh for the files as they were loaded, which are on stable storage.
  if (journal_.reset(*files)) {
    journal_files_ = files;
  } else {
    if (!found.unusable) report_journal_failure();
    journal_failing_ = true;
  }
  return {};
}

void HistoryFiles::journal_lost() {
  if (!journal_failing_) report_journal_failure();
  journal_failing_ = true;
  journal_files_.reset();
}

void HistoryFiles::report_journal_failure() {
  report_unusable_file(journal_.path(), journal_.failure(), "each step is flushed in both history files instead");
}

bool HistoryFiles::write(const StepEntry& step) {
  pending_[step.index] = step;
  return flush();
}

bool HistoryFiles::retry() { return pending_.empty() || flush(); }

bool HistoryFiles::fail(const std::filesystem::path& file, const std::string& why) {
  failed_file_ = file;
  failure_ = why;
  rewrite_due_ = checkpoint_due_ = true;
  return false;
}

bool HistoryFiles::flush() {
  OpenedFile records = open_for_update(records_path_);
  if (!records.file.is_open()) return fail(records_path_, records.file.error_text());
  OpenedFile stops = open_for_update(stops_path_);
  if (!stops.file.is_open()) return fail(stops_path_, stops.file.error_text());
  directory_sync_due_ = directory_sync_due_ || records.created || stops.created;
  const std::optional<FileIdentity> records_id = identity_of(records.file), stops_id = identity_of(stops.file);
  const std::optional<HistoryFileIdentities> files =
      records_id && stops_id ? std::optional(HistoryFileIdentities{*records_id, *stops_id}) : std::nullopt;
  // Files made anew since the journal was started are not the ones its
  // slots speak of: only a checkpoint and a fresh journal let it serve them.
  if (files != journal_files_) {
    journal_files_.reset();
    checkpoint_due_ = true;
  }

  auto put = [&](const StepEntry& e) {
    if (!records.file.write_at(uint64_t{e.index} * kRecordBytes, e.record.data(), e.record.size()))
      return fail(records_path_, records.file.error_text());
    if (!stops.file.write_at(uint64_t{e.index} * kStopTimeBytes, e.stop.data(), e.stop.size()))
      return fail(stops_path_, stops.file.error_text());
    return true;
  };
  if (rewrite_due_) {
    for (const StepEntry& e : journaled_)
      if (!put(e)) return false;
  }
  std::vector<StepEntry> steps;
  steps.reserve(pending_.size());
  for (const auto& [index, e] : pending_) {
    if (!put(e)) return false;
    steps.push_back(e);
  }

  // Every step goes into the journal before it counts as written, so that
  // the journal holds the newest steps in the order written, whatever the
  // history files hold. The steps the journal takes back from a cut are in
  // it already.
  bool journaled = false;
  if (journal_files_ && !recovering_ && journaled_.size() + steps.size() <= StepJournal::kEntries) {
    journaled = journal_.append(steps);
    if (journaled) {
      journaled_.insert(journaled_.end(), steps.begin(), steps.end());
      journal_failing_ = false;
    } else {
      journal_lost();
    }
  }
  // The checkpoint: both history files flushed hold every step so far. Due
  // when the journal could not take the steps, after a failure, for the
  // steps taken back, for files made anew, and when every slot of the
  // journal holds a step the history files may still lack.
  const bool checkpoint = !journaled || checkpoint_due_ || journaled_.size() >= StepJournal::kEntries;
  if (checkpoint) {
    if (!records.file.sync_data()) return fail(records_path_, records.file.error_text());
    if (!stops.file.sync_data()) return fail(stops_path_, stops.file.error_text());
  }
  if (!records.file.close()) return fail(records_path_, records.file.error_text());
  if (!stops.file.close()) return fail(stops_path_, stops.file.error_text());
  if (directory_sync_due_) {
    if (!sync_parent_directory(records_path_)) return fail(records_path_, "its directory cannot be flushed");
    directory_sync_due_ = false;
  }
  if (checkpoint) {
    journaled_.clear();
    rewrite_due_ = checkpoint_due_ = false;
    if (!journal_files_ && files) {
      if (journal_.reset(*files)) {
        journal_files_ = files;
        // Durable in the files now; the fresh journal keeps their order.
        if (!recovering_) {
          if (journal_.append(steps))
            journal_failing_ = false;
          else
            journal_lost();
        }
      } else if (!journal_failing_) {
        report_journal_failure();
        journal_failing_ = true;
      }
    }
    recovering_ = false;
  }
  pending_.clear();
  return true;
}

}  // namespace kvr
