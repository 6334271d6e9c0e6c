// SPDX-License-Identifier: MIT

// The battery-backed CMOS bytes of the real-time clock, addressed as the
// PC addressed them (0..127). Backends: a 128-byte file, or /dev/nvram.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kvr {

class CmosBytes {
 public:
  virtual ~CmosBytes() = default;
  virtual uint8_t read(uint8_t address) = 0;
  virtual void write(uint8_t address, uint8_t value) = 0;
  // Writes n consecutive bytes from `address` as one operation where the
  // backend can (a file: one write, so that a value's bytes reach the disk
  // together); by default byte by byte.
  virtual void write_block(uint8_t address, const uint8_t* data, size_t n) {
    for (size_t i = 0; i < n; ++i) write(static_cast<uint8_t>(address + i), data[i]);
  }
  // Makes written bytes durable (survive a power cut).
  virtual void sync() = 0;
  // Whether a written byte survives a power cut the moment it is written
  // (battery-backed RAM), so that writing it at once costs no flush.
  virtual bool durable_at_once() const { return false; }
  // Why a write or flush since the last call failed ("" when none did);
  // asking forgets it. The bytes a failed call handed over may be lost, so
  // the caller hands them over again.
  virtual std::string take_failure() { return {}; }
  // Where the bytes live, for messages ("cmos.bin", "/dev/nvram").
  virtual std::string medium() const { return "CMOS"; }
};

}  // namespace kvr
