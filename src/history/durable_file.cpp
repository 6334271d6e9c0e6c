#include "history/durable_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "history/file_io.h"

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
  int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) directory_sync_due_ = true;
  }
  if (fd < 0) return false;

  bool ok = true;
  for (const auto& [index, bytes] : pending_) {
    off_t offset = static_cast<off_t>(index) * static_cast<off_t>(record_bytes_);
    if (!pwrite_all(fd, bytes.data(), bytes.size(), offset)) {
      ok = false;
      break;
    }
  }
  // After a failed sync the kernel may already have dropped the dirty pages,
  // so a later sync alone proves nothing: every kept record is written again
  // in full before the next sync.
  ok = ok && ::fdatasync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok && directory_sync_due_) ok = sync_parent_directory(path_);
  if (ok) directory_sync_due_ = false;
  if (ok) pending_.clear();
  return ok;
}

}  // namespace kvr
