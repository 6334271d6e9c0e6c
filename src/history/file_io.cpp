// SPDX-License-Identifier: MIT

#include "history/file_io.h"

#include <algorithm>
#include <vector>

namespace kvr {
RecordReader::RecordReader(const std::filesystem::path& path, size_t record_bytes)
    : file_(File::open(path, File::Open::kReadRegular)), record_bytes_(record_bytes) {
  if (file_.is_open()) {
    how_ = OpenResult::kOpened;
  } else if (file_.missing()) {
    how_ = OpenResult::kMissing;
  } else {
    // A FIFO or a device by this name would hold the load forever; it is
    // left alone like any file that cannot be read.
    how_ = OpenResult::kUnreadable;
    report_unusable_file(path, file_.error_text(), "left alone, its records read as zeros");
  }
}

void RecordReader::read(uint32_t first, uint32_t count, uint8_t* out) {
  const size_t bytes = static_cast<size_t>(count) * record_bytes_;
  const uint64_t offset = static_cast<uint64_t>(first) * record_bytes_;
  const size_t done = file_.read_at(offset, out, bytes);
  // A torn last record is no record.
  std::fill(out + (done - done % record_bytes_), out + bytes, uint8_t{0});
}

bool create_zero_file(const std::filesystem::path& path, size_t bytes) {
  // A new file only: an existing file, however it came to be unreadable, is
  // never truncated here.
  File file = File::open(path, File::Open::kCreateNew);
  if (!file.is_open()) return false;
  // Real zeros rather than a sparse file: the disk space of every record is
  // taken now, so a later record write cannot run out of room.
  std::vector<uint8_t> zeros(bytes, 0);
  bool ok = file.write_at(0, zeros.data(), zeros.size()) && file.sync_data();
  ok = file.close() && ok;
  ok = ok && sync_parent_directory(path);
  if (!ok) remove_file(path);
  return ok;
}

}  // namespace kvr
