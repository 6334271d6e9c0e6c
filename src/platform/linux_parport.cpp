// SPDX-License-Identifier: MIT

#include "platform/linux_parport.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kvr {
namespace {

// Strobe inactive, initialise inactive, select active: the lines at rest.
constexpr uint8_t kControlAtRest = 0x0C;

}  // namespace

// Opens the port at once. A failure is reported but does not throw, and later reads and writes try
// again. trouble_ takes its name from path_, as the parameter has been moved from by then; path_
// must therefore stay declared before it.
LinuxParport::LinuxParport(std::string path, std::ostream& diagnostics, DeviceIoctl ioctl)
    : path_(std::move(path)), trouble_("parport:" + path_, diagnostics), ioctl_(std::move(ioctl)) {
  if (!ioctl_) ioctl_ = [](int fd, unsigned long what, void* arg) { return ::ioctl(fd, what, arg); };
  open();
}

LinuxParport::~LinuxParport() {
  if (fd_ >= 0) ioctl_(fd_, PPRELEASE, nullptr);
  close();
}

void LinuxParport::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Does nothing on an open port, so each operation can call it first.
bool LinuxParport::open() {
  if (fd_ >= 0) return true;
  fd_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    trouble_.failed(std::strerror(errno));
    return false;
  }
  // Exclusive: a port shared with another driver could make the claim
  // wait for it.
  if (ioctl_(fd_, PPEXCL, nullptr) != 0) {
    // Saved because close may change errno.
    const int why = errno;
    close();
    trouble_.failed(std::string("not a ppdev parallel port: ") + std::strerror(why));
    return false;
  }
  if (ioctl_(fd_, PPCLAIM, nullptr) != 0) {
    const int why = errno;
    close();
    std::string text = std::string("cannot claim the port: ") + std::strerror(why);
    if (why == ENXIO || why == EBUSY) text += " (another driver, such as lp, holds it)";
    trouble_.failed(text);
    return false;
  }
  // A port opened again mid-byte gets the byte that was latched before.
  uint8_t lines = kControlAtRest;
  // The control lines go to rest before the data is set. If either request fails, it has already
  // closed the port.
  return request(PPWCONTROL, &lines, "control lines") && request(PPWDATA, &latch_, "data");
}

bool LinuxParport::request(unsigned long what, void* arg, const char* doing) {
  if (ioctl_(fd_, what, arg) == 0) {
    trouble_.worked();
    return true;
  }
  // Taken before the release and the close, which may overwrite errno.
  const int why = errno;
  ioctl_(fd_, PPRELEASE, nullptr);
  close();
  trouble_.failed(std::string(doing) + ": " + std::strerror(why));
  return false;
}

void LinuxParport::write_data(uint8_t byte) {
  // Stored even if the port is closed, so that a later open puts this byte on the data lines.
  latch_ = byte;
  if (open()) request(PPWDATA, &latch_, "data");
}

uint8_t LinuxParport::read_status() {
  uint8_t status = 0;
  // A failed request is not retried here; the next call opens the port afresh.
  if (!open() || !request(PPRSTATUS, &status, "status")) return printer_status::kNone;
  return status;
}

void LinuxParport::write_control(uint8_t lines) {
  if (open()) request(PPWCONTROL, &lines, "control lines");
}

}  // namespace kvr
