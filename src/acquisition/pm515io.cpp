// SPDX-License-Identifier: MIT

// PM515IO: the 16-bit digital output and input words at offset 6. Output
// bits are changed in the shadow `iovalue` and the whole word is written,
// because the output port cannot be read back.
#include "acquisition/pm515.h"

namespace kvr {

int32_t Pm515::pm515obit(uint16_t baseaddr, int16_t chn, uint16_t cbit) {
  const unsigned bit = static_cast<unsigned>(chn) & 15u;  // bit 0..15; larger numbers wrap
  if (cbit != 0) {
    iovalue = static_cast<uint16_t>(iovalue | (static_cast<unsigned>(cbit) << bit));
  } else {
    iovalue = static_cast<uint16_t>(iovalue & ~(1u << bit));
  }
  ports_.outw(static_cast<uint16_t>(baseaddr + pm515reg::kDigital), iovalue);
  return 0;
}

int32_t Pm515::pm515ibit(uint16_t baseaddr, int16_t chn) {
  const unsigned bit = static_cast<unsigned>(chn) & 15u;
  return (ports_.inw(static_cast<uint16_t>(baseaddr + pm515reg::kDigital)) >> bit) & 1;
}

int32_t Pm515::pm515ow(uint16_t baseaddr, uint16_t d) {
  ports_.outw(static_cast<uint16_t>(baseaddr + pm515reg::kDigital), d);
  return 0;
}

uint16_t Pm515::pm515iw(uint16_t baseaddr) { return ports_.inw(static_cast<uint16_t>(baseaddr + pm515reg::kDigital)); }

}  // namespace kvr
