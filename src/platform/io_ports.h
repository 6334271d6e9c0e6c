// SPDX-License-Identifier: MIT

// Byte and 16-bit word access to I/O ports. The board driver talks only to
// this interface, so the same driver runs on the rig PC's real ports and on
// the emulated board.
#pragma once

#include <cstdint>

namespace kvr {

class IoPorts {
 public:
  virtual ~IoPorts() = default;
  virtual uint8_t inb(uint16_t port) = 0;
  virtual void outb(uint16_t port, uint8_t value) = 0;
  // 16-bit accesses are little-endian: low byte at `port`, high at port + 1.
  virtual uint16_t inw(uint16_t port) = 0;
  virtual void outw(uint16_t port, uint16_t value) = 0;
  // The pause a conversion makes between selecting a channel and starting
  // the converter, so that the multiplexer's output has settled;
  // `delaytimes` is the driver's settling count (1000 everywhere). Real
  // hardware waits a real time for it; an emulated board, whose conversion
  // samples its input the moment it starts, need not wait at all.
  virtual void settle(int32_t delaytimes) = 0;
};

}  // namespace kvr
