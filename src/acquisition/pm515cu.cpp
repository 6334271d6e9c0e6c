// SPDX-License-Identifier: MIT

// PM515CU: the three 8253/8254-style down-counters. They are programmed in
// mode 2 with an initial count of 0 and read without a latch command, low
// byte first. A raw reading is cleaned in two ways before the sampling cycle
// sees it: a counter reports 0 until it has once moved away from the count
// read back after loading (the read-back of a freshly loaded counter is not
// a pulse count), and an isolated reading that jumps outside its two
// neighbours is replaced by the older neighbour (an unlatched two-byte read
// can tear while the counter ticks between the bytes).
#include <cstddef>

#include "acquisition/pm515.h"

namespace kvr {
namespace {

// Counter number → 0..2. The board has three counters; callers only pass
// 0, 1 and 2, and any other number maps onto one of them instead of
// reaching past the per-counter tables.
size_t counter_index(int16_t chn) {
  int r = chn % 3;
  return static_cast<size_t>(r < 0 ? r + 3 : r);
}

uint16_t data_port(uint16_t baseaddr, size_t c) { return static_cast<uint16_t>(baseaddr + pm515reg::kCounter0 + c); }

}  // namespace

int32_t Pm515::pm515setc(uint16_t baseaddr, int16_t chn, int16_t nstytle) {
  // Counter select in bits 7-6, low-then-high byte access (11) in bits 5-4,
  // the mode in bits 3-1, binary counting (bit 0 = 0).
  const unsigned control = counter_index(chn) * 64u + 0x30u + static_cast<unsigned>(nstytle) * 2u;
  ports_.outb(static_cast<uint16_t>(baseaddr + pm515reg::kControl), static_cast<uint8_t>(control));
  return nstytle;
}

int32_t Pm515::pm515writec(uint16_t baseaddr, int16_t chn, int32_t nvalue) {
  const size_t c = counter_index(chn);
  const uint16_t port = data_port(baseaddr, c);
  const auto value = static_cast<uint32_t>(nvalue);
  ports_.outb(port, static_cast<uint8_t>(value & 0xFF));
  ports_.outb(port, static_cast<uint8_t>((value >> 8) & 0xFF));
  const uint8_t low = ports_.inb(port);
  const uint8_t high = ports_.inb(port);
  ini[c] = static_cast<uint16_t>(high * 256 + low);
  return 0;
}

int32_t Pm515::pm515readc(uint16_t baseaddr, int16_t chn) {
  const size_t c = counter_index(chn);
  CC2[c] = CC1[c];
  CC1[c] = CCC[c];

  const uint16_t port = data_port(baseaddr, c);
  const uint8_t low = ports_.inb(port);
  const uint8_t high = ports_.inb(port);
  const int32_t raw = high * 256 + low;

  if (ched[c] != 0) {
    CCC[c] = raw;
  } else if (raw != ini[c]) {
    ched[c] = 1;
    CCC[c] = raw;
  } else {
    CCC[c] = 0;
  }

  // Only when the newest reading is not above the oldest: a newest reading
  // above the oldest means the counter wrapped between them, and then the
  // middle one is left alone.
  if (CCC[c] <= CC2[c] && (CC1[c] > CC2[c] || CC1[c] < CCC[c])) CC1[c] = CC2[c];
  return CC1[c];
}

}  // namespace kvr
