// SPDX-License-Identifier: MIT

#include "sim/pit_counter.h"

namespace kvr::sim {

void PitCounter::write_control(uint8_t control) {
  const auto access = static_cast<uint8_t>((control >> 4) & 3);
  if (access == kLatch) {
    // Counter-latch command: freeze the present count for the next read(s);
    // a second latch before the first has been read is ignored.
    if (!latch_) latch_ = element_;
    read_high_next_ = false;
    return;
  }
  access_ = access;
  uint8_t mode = static_cast<uint8_t>((control >> 1) & 7);
  if (mode >= 6) mode = static_cast<uint8_t>(mode - 4);  // 110 and 111 are modes 2 and 3
  mode_ = mode;
  bcd_ = (control & 1) != 0;
  loaded_ = false;
  write_high_next_ = false;
  read_high_next_ = false;
  latch_.reset();
}

void PitCounter::write_data(uint8_t value) {
  uint16_t count = 0;
  switch (access_) {
    case kLowOnly:
      count = value;
      break;
    case kHighOnly:
      count = static_cast<uint16_t>(value << 8);
      break;
    default:
      if (!write_high_next_) {
        pending_low_ = value;
        write_high_next_ = true;
        return;
      }
      write_high_next_ = false;
      count = static_cast<uint16_t>(value << 8 | pending_low_);
      break;
  }
  initial_ = count;
  if (!loaded_) {
    element_ = count;
    loaded_ = true;
  }
}

uint8_t PitCounter::read_data() {
  const uint16_t value = latch_ ? *latch_ : element_;
  switch (access_) {
    case kLowOnly:
      latch_.reset();
      return static_cast<uint8_t>(value & 0xFF);
    case kHighOnly:
      latch_.reset();
      return static_cast<uint8_t>(value >> 8);
    default:
      if (!read_high_next_) {
        read_high_next_ = true;
        return static_cast<uint8_t>(value & 0xFF);
      }
      read_high_next_ = false;
      latch_.reset();
      return static_cast<uint8_t>(value >> 8);
  }
}

void PitCounter::pulse(uint64_t n) {
  if (!counting() || n == 0) return;
  // Work with the element as 1..65536 (0 is 65536) and the period P of the
  // reload cycle; then n pulses are a subtraction and a remainder.
  const uint64_t period = initial_ == 0 ? 65536u : initial_;
  uint64_t v = element_ == 0 ? 65536u : element_;
  if (n < v) {
    v -= n;
  } else {
    const uint64_t after_one = (n - (v - 1)) % period;  // pulses past the count of 1
    v = after_one == 0 ? 1 : period - (after_one - 1);
  }
  element_ = static_cast<uint16_t>(v & 0xFFFF);
}

}  // namespace kvr::sim
