#include "history/durable_file.h"

#include "platform/files.h"

namespace kvr {

DurableRecordFile::DurableRecordFile(std::filesystem::path path, size_t record_bytes)
    : path_(std::move(path)), record_bytes_(record_bytes) {}

bool DurableRecordFile::write(uint32_t index, std::span<const uint8_t> record) {
  pending_[index].assign(record.begin(), record.end());
  return flush_pending();
}

bool DurableRecordFile::retry() { return pending_.empty() || flush_pending(); }

bool DurableRecordFile::flush_pending() {
  // The file is opened afresh for every flush, so the result is that of an
  // open–write–close of each record, and a file that was replaced or removed
  // in the meantime is the one written.
  File file = File::open(path_, File::Open::kUpdate);
  if (file.missing()) {
    file = File::open(path_, File::Open::kCreateNew);
    if (file.is_open()) directory_sync_due_ = true;
  }
  if (!file.is_open()) {
    failure_ = file.error_text();
    return false;
  }

  bool ok = true;
  for (const auto& [index, bytes] : pending_) {
    if (!file.write_at(static_cast<uint64_t>(index) * record_bytes_, bytes.data(), bytes.size())) {
      ok = false;
      break;
    }
  }
  // After a failed sync the kernel may already have dropped the dirty pages,
  // so a later sync alone proves nothing: every kept record is written again
  // in full before the next sync.
  ok = ok && file.sync_data();
  ok = file.close() && ok;
  if (!ok) failure_ = file.error_text();
  if (ok && directory_sync_due_) {
    ok = sync_parent_directory(path_);
    if (!ok) failure_ = "its directory cannot be flushed";
  }
  if (ok) directory_sync_due_ = false;
  if (ok) pending_.clear();
  return ok;
}

}  // namespace kvr
