// SPDX-License-Identifier: MIT

// PM515AD: the board's A/D converter. One conversion selects the channel,
// lets the multiplexer settle (the ports' own timed pause, so the driver is
// the same on the rig and on the emulated board), starts the converter by
// reading offset 0,
// polls the busy bit for a bounded number of reads and takes the 12-bit
// code. A board that never clears its busy bit (or no board at all) still
// returns after the last poll, with whatever the data port gives.
#include "acquisition/pm515.h"

namespace kvr {
namespace {

// Upper bound of busy-bit polls before the result is read regardless.
constexpr int32_t kBusyPolls = 10000;

}  // namespace

uint16_t Pm515::pm515readad(uint16_t baseaddr, uint16_t nch, int32_t delaytimes) {
  ports_.outb(static_cast<uint16_t>(baseaddr + pm515reg::kMux), static_cast<uint8_t>(nch));
  ports_.settle(delaytimes);
  (void)ports_.inb(static_cast<uint16_t>(baseaddr + pm515reg::kMux));  // starts the conversion
  const auto status = static_cast<uint16_t>(baseaddr + pm515reg::kStatus);
  for (int32_t polls = 0; polls < kBusyPolls && (ports_.inb(status) & 1) != 0; ++polls) {
  }
  return static_cast<uint16_t>(ports_.inw(static_cast<uint16_t>(baseaddr + pm515reg::kResult)) & 0x0FFF);
}

}  // namespace kvr
