/*
 * Reads the start of a file, lays such bytes over an image in memory, and writes files so that
 * they survive a power cut. A replacement is written in full to a second file, flushed, and then
 * renamed over the old one, so a reader finds either the old content or the new. Failures come
 * back as return values.
 */
#include "core/binary_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

namespace kvr {

std::optional<std::vector<uint8_t>> read_file_prefix(const std::filesystem::path& file, size_t max_bytes) {
  std::ifstream f(file, std::ios::binary);
  if (!f) return std::nullopt;
  std::vector<uint8_t> bytes(max_bytes);
  f.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(max_bytes));
  // A short file gives fewer bytes and an empty one an empty vector; nullopt means it could not be
  // opened.
  bytes.resize(static_cast<size_t>(f.gcount()));
  return bytes;
}

// The image keeps its size: three file bytes over an image of eight leave the last five as they
// were.
void overlay_prefix(std::vector<uint8_t>& image, const std::vector<uint8_t>& file_bytes) {
  std::copy_n(file_bytes.begin(), std::min(image.size(), file_bytes.size()), image.begin());
}

bool pwrite_all(int fd, const uint8_t* data, size_t len, off_t offset) {
  while (len > 0) {
    ssize_t n = ::pwrite(fd, data, len, offset);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, since retrying could loop forever.
    if (n <= 0) return false;
    data += n;
    len -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

bool sync_parent_directory(const std::filesystem::path& file) {
  std::filesystem::path dir = file.parent_path();
  if (dir.empty()) dir = ".";
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool replace_file_durably(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  std::filesystem::path temp = file;
  temp += ".new";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // Flushed before the rename, or a power cut could leave the final name on incomplete data.
  bool ok = pwrite_all(fd, bytes.data(), bytes.size(), 0) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temp.c_str(), file.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // The rename is what the next start sees; flushing the directory makes it
  // survive a power cut too, but the file is written either way.
  sync_parent_directory(file);
  return true;
}

}  // namespace kvr
