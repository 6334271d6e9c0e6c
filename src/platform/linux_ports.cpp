// SPDX-License-Identifier: MIT

#include "platform/linux_ports.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__))
#define KVR_HAVE_IOPORTS 1
#include <sys/io.h>
#else
#define KVR_HAVE_IOPORTS 0
#endif

namespace kvr {

#if KVR_HAVE_IOPORTS
namespace {

// Access to the ports granted by ioperm; the permission lasts for the
// process and is dropped again when the object goes.
class LinuxPorts : public IoPorts {
 public:
  LinuxPorts(uint16_t base, uint16_t count) : base_(base), count_(count) {}
  ~LinuxPorts() override { ioperm(base_, count_, 0); }
  LinuxPorts(const LinuxPorts&) = delete;
  LinuxPorts& operator=(const LinuxPorts&) = delete;

  uint8_t inb(uint16_t port) override { return ::inb(port); }
  void outb(uint16_t port, uint8_t value) override { ::outb(value, port); }
  uint16_t inw(uint16_t port) override { return ::inw(port); }
  void outw(uint16_t port, uint16_t value) override { ::outw(value, port); }
  void settle(int32_t delaytimes) override { settle_board(delaytimes); }

 private:
  uint16_t base_;
  uint16_t count_;
};

}  // namespace
#endif

void settle_board(int32_t delaytimes) {
  if (delaytimes <= 0) return;
  using namespace std::chrono;
  const auto until = steady_clock::now() + nanoseconds(int64_t{delaytimes} * kSettleNsPerRound);
  while (steady_clock::now() < until) {
  }
}

std::string port_access_error(uint16_t base, uint16_t count, int error_number) {
  // What to do about it: a missing privilege can be given; a kernel or a
  // processor without port access cannot be mended by any privilege.
  const char* remedy = error_number == EPERM || error_number == EACCES ? " (needs root or the CAP_SYS_RAWIO capability)"
                       : error_number == ENOSYS ? " (this kernel or processor gives programs no I/O port access)"
                                                : "";
  char line[200];
  const unsigned last = count == 0 ? base : base + count - 1u;
  std::snprintf(line, sizeof line, "cannot access I/O ports 0x%X-0x%X: %s%s", static_cast<unsigned>(base), last,
                std::strerror(error_number), remedy);
  return line;
}

std::unique_ptr<IoPorts> open_linux_ports(uint16_t base, uint16_t count, std::string* error) {
#if KVR_HAVE_IOPORTS
  if (ioperm(base, count, 1) == 0) return std::make_unique<LinuxPorts>(base, count);
  const int err = errno;
#else
  const int err = ENOSYS;  // no I/O port instructions on this processor
#endif
  if (error) *error = port_access_error(base, count, err);
  return nullptr;
}

}  // namespace kvr
