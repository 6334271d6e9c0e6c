// SPDX-License-Identifier: MIT

// The PM515 data-acquisition board, emulated at register level behind the
// same IoPorts interface the driver uses on the rig PC (ports base+0 …
// base+11; the register map is in docs/formats/pm515.md).
//
// What the board does, and what it insists on:
//   * reading offset 0 starts a conversion of the channel last written to
//     offset 0; the input is sampled at that moment;
//   * the busy bit (offset 1, bit 0) stays set for kConversionPolls reads
//     of the status port, counted in polls rather than in time so that runs
//     are deterministic; the result word (offset 2) changes only when the
//     conversion completes, so a driver that does not wait reads the
//     previous result. Its upper 4 bits carry the channel number, which a
//     correct driver masks off;
//   * three mode-2 down-counters at offsets 8, 9, 10 with their control
//     word at offset 11 (see PitCounter);
//   * a 16-bit input word (read at offset 6) and output word (written at
//     offset 6);
//   * the single writes to offsets 1 and 5 are recorded, nothing more.
// Every other port, and every read or write of an offset without that
// direction, behaves like an unconnected bus: reads give 0xFF (bytes) or
// 0xFFFF (words), writes are dropped.
//
// The analogue inputs come from a model (the rig simulator sets the code
// of each channel with set_model_code); the script runner and the tests can
// hold a channel at a fixed code instead. Until a model says otherwise the
// board is idle: channels 0-4 and 8-15 read 2048 (zero volts), the supply
// monitors 5, 6, 7 read their nominal 3640, 3260, 3560.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/io_ports.h"
#include "sim/pit_counter.h"

namespace kvr::sim {

class EmulatedPm515 : public IoPorts {
 public:
  static constexpr int kChannels = 16;
  static constexpr int kCounters = 3;
  static constexpr int kConversionPolls = 3;
  static constexpr uint16_t kPortCount = 12;

  explicit EmulatedPm515(uint16_t base = 0x100);

  // ---- IoPorts ----
  uint8_t inb(uint16_t port) override;
  void outb(uint16_t port, uint8_t value) override;
  uint16_t inw(uint16_t port) override;
  void outw(uint16_t port, uint16_t value) override;
  // A conversion samples its input when it is started: nothing to wait for.
  void settle(int32_t) override {}

  // ---- analogue inputs ----
  // The model's code for channel ch (0..4095; larger values are clipped).
  void set_model_code(int ch, uint16_t code);
  // Holds channel ch at a fixed code until released (script `adc CH CODE`).
  void hold_adc(int ch, uint16_t code);
  // Hands channel ch back to the model (script `adc CH model`).
  void release_adc(int ch);
  // The code a conversion of ch would give now.
  uint16_t adc_code(int ch) const;

  // ---- counters ----
  // n pulses into counter 0..2. A counter only counts down, so n ≤ 0
  // moves nothing.
  void inject_pulses(int counter, int64_t n);
  uint16_t counter_value(int counter) const;

  // ---- digital I/O ----
  void set_din(int bit, bool value);
  uint16_t din_word() const { return din_; }
  uint16_t output_word() const { return dout_; }

  // ---- recorded single writes ----
  const std::vector<uint8_t>& offset1_writes() const { return offset1_writes_; }
  const std::vector<uint8_t>& offset5_writes() const { return offset5_writes_; }

  // Conversions started so far (benchmarks, tests).
  uint64_t conversions() const { return conversions_; }

 private:
  // Offset of a port on this board, or nothing when the port is elsewhere.
  std::optional<uint16_t> offset_of(uint16_t port) const;
  void start_conversion();
  uint8_t read_status();

  uint16_t base_;
  std::array<uint16_t, kChannels> model_{};
  std::array<std::optional<uint16_t>, kChannels> held_{};
  uint8_t mux_ = 0;
  int busy_polls_ = 0;
  uint16_t sampled_ = 0;  // result word of the running conversion, sampled at its start
  uint16_t result_ = 0;   // result word as the data port shows it
  std::array<PitCounter, kCounters> counters_{};
  uint16_t din_ = 0;
  uint16_t dout_ = 0;
  std::vector<uint8_t> offset1_writes_;
  std::vector<uint8_t> offset5_writes_;
  uint64_t conversions_ = 0;
};

}  // namespace kvr::sim
