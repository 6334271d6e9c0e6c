// SPDX-License-Identifier: MIT

// The PM515 data-acquisition board driver: A/D conversion (PM515AD),
// counters (PM515CU) and digital I/O (PM515IO). It touches the board's
// ports through IoPorts and nothing else, and converts nothing into
// engineering units.
#pragma once

#include <array>
#include <cstdint>

#include "platform/io_ports.h"

namespace kvr {

// Digital output bit 2 drives the beeper (1 = sounding).
inline constexpr int16_t kPm515BeeperBit = 2;

class Pm515 {
 public:
  explicit Pm515(IoPorts& ports) : ports_(ports) {}

  // PM515AD: one conversion of channel nch (0..15) → code 0..4095.
  uint16_t pm515readad(uint16_t baseaddr, uint16_t nch, int32_t delaytimes);

  // PM515CU
  int32_t pm515readc(uint16_t baseaddr, int16_t chn);
  int32_t pm515setc(uint16_t baseaddr, int16_t chn, int16_t nstytle);
  int32_t pm515writec(uint16_t baseaddr, int16_t chn, int32_t nvalue);

  // PM515IO
  int32_t pm515obit(uint16_t baseaddr, int16_t chn, uint16_t cbit);
  int32_t pm515ibit(uint16_t baseaddr, int16_t chn);
  int32_t pm515ow(uint16_t baseaddr, uint16_t d);
  uint16_t pm515iw(uint16_t baseaddr);

  // Driver state, named as the board's documentation names it.
  uint16_t iovalue = 0;
  std::array<uint16_t, 3> ini{};
  std::array<int8_t, 3> ched{};
  std::array<int32_t, 3> CCC{};
  std::array<int32_t, 3> CC1{};
  std::array<int32_t, 3> CC2{};

  IoPorts& ports() { return ports_; }

 private:
  IoPorts& ports_;
};

// Register offsets from the base address.
namespace pm515reg {
constexpr uint16_t kMux = 0;       // write: channel; read: start conversion
constexpr uint16_t kStatus = 1;    // read: bit 0 busy; write 0 once at start-up
constexpr uint16_t kResult = 2;    // word read: 12-bit code
constexpr uint16_t kEnable = 5;    // write 1 once before the counters are programmed
constexpr uint16_t kDigital = 6;   // word: outputs (write) / inputs (read)
constexpr uint16_t kCounter0 = 8;  // counter data ports 8, 9, 10
constexpr uint16_t kControl = 11;  // counter control word
}  // namespace pm515reg

}  // namespace kvr
