// SPDX-License-Identifier: MIT

#include "acquisition/alarm_log.h"

#include <cstdio>

namespace kvr {

// Queues lines in waiting_ and drains it from the front, so they reach the file in order. write
// and retry both end in write_waiting, which opens the file if needed, appends, syncs, and only
// then ends the failure episode.
AlarmLog::AlarmLog(std::filesystem::path file) : path_(std::move(file)) {}

bool AlarmLog::open() {
  if (file_.is_open()) return true;
  file_ = File::open(path_, File::Open::kAppend);
  if (!file_.is_open()) {
    trouble_.failed(path_.filename().string(), file_.error_text());
    return false;
  }
  directory_flushed_ = false;
  // A file of its own begins with the names of its columns.
  const auto facts = file_.facts();
  // Goes in at the front because lines may already wait from opens that failed.
  if (facts && facts->bytes == 0) waiting_.insert(0, kHeader);
  return true;
}

void AlarmLog::write(const std::string& line) {
  if (waiting_.size() + line.size() <= kMostWaiting) {
    waiting_ += line;
  } else {
    ++not_kept_;
  }
  write_waiting();
}

void AlarmLog::retry() {
  // The queue can be empty while the episode stands, when the append took everything but the sync
  // failed; this pass syncs again.
  if (!waiting_.empty() || trouble_.failing()) write_waiting();
}

void AlarmLog::write_waiting() {
  if (!open()) return;
  const auto* bytes = reinterpret_cast<const uint8_t*>(waiting_.data());
  // Only the count append returns is erased, so a partly written line continues where it stopped.
  waiting_.erase(0, file_.append(bytes, waiting_.size()));
  if (!waiting_.empty()) return trouble_.failed(path_.filename().string(), file_.error_text());
  if (!file_.sync_data()) return trouble_.failed(path_.filename().string(), file_.error_text());
  // The open may have made the file: its directory entry is flushed once.
  if (!directory_flushed_) directory_flushed_ = sync_parent_directory(path_);
  trouble_.mended();
  if (not_kept_ > 0) {
    std::fprintf(stderr, "kvr: %ld alarm events could not be kept for %s while the disk refused it\n", not_kept_,
                 path_.filename().string().c_str());
    std::fflush(stderr);
    not_kept_ = 0;
  }
}

}  // namespace kvr
