// SPDX-License-Identifier: MIT

// One counter of an 8253/8254 programmable interval timer as the PM515
// carries it, driven by external pulses instead of a clock: the control
// word, byte-wise loading and reading (low byte only, high byte only, or
// low then high), the counter-latch command, and counting in mode 2.
//
// Mode 2 (rate generator) counts down one per pulse; when the count has
// reached 1 the next pulse reloads the initial count. An initial count of
// 0 stands for 65536, so a counter loaded with 0 runs 0, 65535, …, 1, 0, …:
// it wraps from 0 to 65535. A counter programmed in any other mode, or in
// BCD, holds its count: the instrument only ever uses binary mode 2, and a
// driver that programmed something else should see a dead counter, not a
// forgiving one.
//
// Loading: writing a control word stops the counter until a new count has
// been written; that first count is loaded at once (the chip itself loads
// it at the next clock edge, a difference no pulse-driven user can see
// except in the read-back, which here gives the loaded count). A count
// written while the counter runs takes effect at its next reload.
#pragma once

#include <cstdint>
#include <optional>

namespace kvr::sim {

class PitCounter {
 public:
  // Bits 5..0 of a control word addressed to this counter.
  void write_control(uint8_t control);
  // A byte written to the counter's data port.
  void write_data(uint8_t value);
  // A byte read from the counter's data port.
  uint8_t read_data();
  // n pulses on the counter's clock input (n ≥ 0).
  void pulse(uint64_t n);

  // The counting element, for tests and the channel-check truth.
  uint16_t count() const { return element_; }
  uint8_t mode() const { return mode_; }
  bool counting() const { return loaded_ && mode_ == 2 && !bcd_; }

 private:
  enum Access : uint8_t { kLatch = 0, kLowOnly = 1, kHighOnly = 2, kLowHigh = 3 };

  uint8_t access_ = kLowHigh;
  uint8_t mode_ = 0;
  bool bcd_ = false;
  bool loaded_ = false;           // a count has been written since the control word
  bool write_high_next_ = false;  // low/high flip-flop of writes
  bool read_high_next_ = false;   // low/high flip-flop of reads
  uint8_t pending_low_ = 0;
  uint16_t initial_ = 0;  // count register (0 = 65536)
  uint16_t element_ = 0;  // counting element
  std::optional<uint16_t> latch_;
};

}  // namespace kvr::sim
