// The battery-backed CMOS bytes of the real-time clock, addressed as the
// PC addressed them (0..127). Backends: a 128-byte file, or /dev/nvram.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kvr {

class CmosBytes {
 public:
  virtual ~CmosBytes() = default;
  virtual uint8_t read(uint8_t address) = 0;
  virtual void write(uint8_t address, uint8_t value) = 0;
  // Makes written bytes durable (survive a power cut).
  virtual void sync() = 0;
};

}  // namespace kvr
