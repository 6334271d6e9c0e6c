#include "platform/file_cmos.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/binary_file.h"

namespace kvr {

std::unique_ptr<FileCmos> FileCmos::open(const std::filesystem::path& path, std::string* error) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  bool created = false;
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    created = fd >= 0;
  }
  if (fd < 0) {
    if (error) *error = "cannot open CMOS file " + path.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<FileCmos> cmos(new FileCmos(fd));
  if (created) {
    // A new CMOS starts as 128 zero bytes on disk, made durable at once.
    if (::pwrite(fd, cmos->image_.data(), kSize, 0) != kSize || ::fdatasync(fd) != 0) {
      if (error) *error = "cannot create CMOS file " + path.string() + ": " + std::strerror(errno);
      return nullptr;
    }
    return cmos;
  }
  // Whatever the file holds is taken as it is; a short read leaves zeros.
  size_t have = 0;
  while (have < kSize) {
    ssize_t n = ::pread(fd, cmos->image_.data() + have, kSize - have, static_cast<off_t>(have));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  return cmos;
}

FileCmos::~FileCmos() { ::close(fd_); }

uint8_t FileCmos::read(uint8_t address) { return address < kSize ? image_[address] : 0; }

void FileCmos::write(uint8_t address, uint8_t value) { write_block(address, &value, 1); }

void FileCmos::write_block(uint8_t address, const uint8_t* data, size_t n) {
  if (address >= kSize) return;
  n = std::min<size_t>(n, kSize - address);
  std::copy_n(data, n, image_.begin() + address);
  if (!pwrite_all(fd_, data, n, address)) healthy_ = false;
}

void FileCmos::sync() {
  if (::fdatasync(fd_) != 0) healthy_ = false;
}

}  // namespace kvr
