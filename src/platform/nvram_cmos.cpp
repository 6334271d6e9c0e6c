#include "platform/nvram_cmos.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kvr {

namespace {

bool addressable(uint8_t address) { return address >= NvramCmos::kFirstAddress && address < NvramCmos::kAddresses; }

off_t offset_of(uint8_t address) { return static_cast<off_t>(address - NvramCmos::kFirstAddress); }

}  // namespace

std::unique_ptr<NvramCmos> NvramCmos::open(const std::string& device, std::string* error) {
  int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = "cannot open " + device + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<NvramCmos>(new NvramCmos(fd));
}

NvramCmos::~NvramCmos() { ::close(fd_); }

uint8_t NvramCmos::read(uint8_t address) {
  if (!addressable(address)) return 0;
  uint8_t value = 0;
  ssize_t n;
  do {
    n = ::pread(fd_, &value, 1, offset_of(address));
  } while (n < 0 && errno == EINTR);
  return n == 1 ? value : 0;
}

void NvramCmos::write(uint8_t address, uint8_t value) {
  if (!addressable(address)) return;
  ssize_t n;
  do {
    n = ::pwrite(fd_, &value, 1, offset_of(address));
  } while (n < 0 && errno == EINTR);
}

}  // namespace kvr
