// SPDX-License-Identifier: MIT

// CMOS bytes through the Linux nvram driver (/dev/nvram). The driver does
// not expose the clock's own registers: its offset 0 is CMOS address 14.
// Addresses 0 … 13 belong to the real-time clock and are never touched
// here: they read 0 and writes to them are ignored. CMOS RAM keeps what is
// written at once, so sync has nothing to do.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/cmos_bytes.h"
#include "platform/files.h"

namespace kvr {

class NvramCmos : public CmosBytes {
 public:
  static constexpr uint8_t kFirstAddress = 14;
  static constexpr uint8_t kAddresses = 128;

  // Opens the device for reading and writing. Null with a one-line reason
  // in *error when it cannot be opened (no driver, no permission).
  static std::unique_ptr<NvramCmos> open(const std::string& device, std::string* error);

  uint8_t read(uint8_t address) override;
  void write(uint8_t address, uint8_t value) override;
  void sync() override {}
  bool durable_at_once() const override { return true; }
  std::string take_failure() override;
  std::string medium() const override { return device_name_; }

 private:
  NvramCmos(File device, std::string name) : device_(std::move(device)), device_name_(std::move(name)) {}
  File device_;
  std::string device_name_;
  std::string failure_;
};

}  // namespace kvr
