#include "history/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace kvr {
RecordReader::RecordReader(const std::filesystem::path& path, size_t record_bytes) : record_bytes_(record_bytes) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ >= 0) {
    how_ = OpenResult::kOpened;
  } else {
    how_ = errno == ENOENT ? OpenResult::kMissing : OpenResult::kUnreadable;
  }
}

RecordReader::~RecordReader() {
  if (fd_ >= 0) ::close(fd_);
}

void RecordReader::read(uint32_t first, uint32_t count, uint8_t* out) {
  const size_t bytes = static_cast<size_t>(count) * record_bytes_;
  const off_t offset = static_cast<off_t>(first) * static_cast<off_t>(record_bytes_);
  size_t done = 0;
  while (fd_ >= 0 && done < bytes) {
    ssize_t n = ::pread(fd_, out + done, bytes - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // end of a short file, or a damaged one
    done += static_cast<size_t>(n);
  }
  // A torn last record is no record.
  std::fill(out + (done - done % record_bytes_), out + bytes, uint8_t{0});
}

bool create_zero_file(const std::filesystem::path& path, size_t bytes) {
  // O_EXCL: an existing file, however it came to be unreadable, is never
  // truncated here.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // Real zeros rather than a sparse file: the disk space of every record is
  // taken now, so a later record write cannot run out of room.
  std::vector<uint8_t> zeros(bytes, 0);
  bool ok = pwrite_all(fd, zeros.data(), zeros.size(), 0) && ::fdatasync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && sync_parent_directory(path);
  if (!ok) ::unlink(path.c_str());
  return ok;
}

}  // namespace kvr
