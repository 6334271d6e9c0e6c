// SPDX-License-Identifier: MIT

// "parport:DEVICE": a parallel port through the kernel's ppdev driver
// (/dev/parport0). The port is claimed for this program alone, and its
// data latch, status register and control lines are those of the PC's
// port, so each byte and its strobe go out just as the printing routines
// write them. A device that cannot be opened or claimed, or a call that
// fails, reads as a printer that is not ready (see printer_port.h).
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "platform/printer_port.h"

namespace kvr {

// The kernel's ioctl, or a stand-in for a device the kernel does not have
// (tests): returns −1 and sets errno on failure.
using DeviceIoctl = std::function<int(int fd, unsigned long request, void* arg)>;

class LinuxParport : public PrinterPort {
 public:
  LinuxParport(std::string path, std::ostream& diagnostics, DeviceIoctl ioctl = {});
  ~LinuxParport() override;
  LinuxParport(const LinuxParport&) = delete;
  LinuxParport& operator=(const LinuxParport&) = delete;

  void write_data(uint8_t byte) override;
  uint8_t read_status() override;
  void write_control(uint8_t lines) override;

 private:
  bool open();
  // One request on the open port; on failure the port is closed (and
  // opened again at the next status read) and the trouble reported.
  bool request(unsigned long what, void* arg, const char* doing);
  void close();

  std::string path_;
  DeviceTrouble trouble_;
  DeviceIoctl ioctl_;
  int fd_ = -1;
  uint8_t latch_ = 0;
};

}  // namespace kvr
