// SPDX-License-Identifier: MIT

// "usblp:DEVICE": a USB printer-class device (/dev/usb/lp0) through the
// kernel's usblp driver. Bytes are gathered and go out in writes that never
// wait: what the device does not take at once waits here and goes first at
// the next chance, and the printer reads busy while a few kilobytes wait.
// On-line, paper and error come from the device's status query, asked at
// most every `status_every`; a device without that query (a FIFO or a
// terminal standing in for the printer) counts as on line whenever it
// takes bytes. A device that cannot be opened or that fails reads as a
// printer that is not ready (see printer_port.h).
#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/linux_parport.h"
#include "platform/printer_port.h"

namespace kvr {

class LinuxUsblp : public StrobedPrinter {
 public:
  // Bytes gathered before a write; bytes waiting that make the printer busy.
  static constexpr size_t kChunk = 512;
  static constexpr size_t kBacklog = 4096;

  LinuxUsblp(std::string path, std::ostream& diagnostics, DeviceIoctl ioctl = {},
             std::chrono::milliseconds status_every = std::chrono::milliseconds(250));
  ~LinuxUsblp() override;
  LinuxUsblp(const LinuxUsblp&) = delete;
  LinuxUsblp& operator=(const LinuxUsblp&) = delete;

  uint8_t read_status() override;
  void end_of_job() override;

 protected:
  void take(uint8_t byte) override;

 private:
  bool open();
  void close();
  void fail(const std::string& why);
  // Writes what the device takes now; false when it failed.
  bool drain();
  // The device's status byte (paper, select, error bits); nullopt when
  // the query failed.
  std::optional<uint8_t> device_status();

  std::string path_;
  DeviceTrouble trouble_;
  DeviceIoctl ioctl_;
  std::chrono::milliseconds status_every_;
  int fd_ = -1;
  std::vector<uint8_t> waiting_;
  bool job_ended_ = false;
  std::optional<uint8_t> status_;
  std::chrono::steady_clock::time_point status_at_{};
};

}  // namespace kvr
