// SPDX-License-Identifier: MIT

#include "sim/emulated_pm515.h"

#include <algorithm>

namespace kvr::sim {
namespace {

// Maps port reads and writes onto the board's registers by their offset from the base address. A
// conversion takes three steps: a write to offset 0 picks the channel, a read of offset 0 samples
// it, and polls of offset 1 run down the busy count until the result becomes readable. The
// simulator feeds the other side, setting channel codes, input bits and counter pulses that later
// port reads pick up.
constexpr uint8_t kOpenBus8 = 0xFF;
constexpr uint16_t kOpenBus16 = 0xFFFF;
constexpr uint16_t kMaxCode = 4095;

bool valid_channel(int ch) { return ch >= 0 && ch < EmulatedPm515::kChannels; }

}  // namespace

EmulatedPm515::EmulatedPm515(uint16_t base) : base_(base) {
  model_.fill(2048);
  model_[5] = 3640;  // +5 V monitor
  model_[6] = 3260;  // +12 V monitor
  model_[7] = 3560;  // +24 V monitor
}

// Unsigned wrap-around lets one comparison reject ports on both sides: with base 0x100, port 0xFF
// gives 0xFFFF, which is not below 12.
std::optional<uint16_t> EmulatedPm515::offset_of(uint16_t port) const {
  const uint16_t off = static_cast<uint16_t>(port - base_);
  if (off >= kPortCount) return std::nullopt;
  return off;
}

void EmulatedPm515::start_conversion() {
  // Codes are clipped to 12 bits, so they never spill into the channel number: channel 5 at 3640
  // (0xE38) gives 0x5E38. Starting again before completion replaces this sample, and the earlier
  // one never reaches the data port.
  sampled_ = static_cast<uint16_t>(mux_ << 12 | adc_code(mux_));
  busy_polls_ = kConversionPolls;
  ++conversions_;
}

uint8_t EmulatedPm515::read_status() {
  if (busy_polls_ == 0) return 0;
  // The third poll publishes the result yet still reports busy; the fourth is the first to return
  // 0.
  if (--busy_polls_ == 0) result_ = sampled_;
  return 1;
}

uint8_t EmulatedPm515::inb(uint16_t port) {
  const auto off = offset_of(port);
  if (!off) return kOpenBus8;
  switch (*off) {
    case 0:
      start_conversion();
      return kOpenBus8;  // the byte read carries nothing
    case 1:
      return read_status();
    case 2:
      return static_cast<uint8_t>(result_ & 0xFF);
    case 3:
      return static_cast<uint8_t>(result_ >> 8);
    case 6:
      return static_cast<uint8_t>(din_ & 0xFF);
    case 7:
      return static_cast<uint8_t>(din_ >> 8);
    case 8:
    case 9:
    case 10:
      return counters_[*off - 8].read_data();
    default:
      return kOpenBus8;
  }
}

void EmulatedPm515::outb(uint16_t port, uint8_t value) {
  const auto off = offset_of(port);
  if (!off) return;
  switch (*off) {
    case 0:
      mux_ = value & 0x0F;  // a 16-way multiplexer decodes the low four bits
      break;
    case 1:
      offset1_writes_.push_back(value);
      break;
    case 5:
      offset5_writes_.push_back(value);
      break;
    case 6:
      // Each byte write keeps the other half of the output word.
      dout_ = static_cast<uint16_t>((dout_ & 0xFF00) | value);
      break;
    case 7:
      dout_ = static_cast<uint16_t>((dout_ & 0x00FF) | value << 8);
      break;
    case 8:
    case 9:
    case 10:
      counters_[*off - 8].write_data(value);
      break;
    case 11: {
      // The top two bits choose the counter, so 0x74 goes to counter 1; the whole byte is passed
      // on.
      const int select = value >> 6;
      // Select 3 is the 8254's read-back command, which the PM515 driver
      // never issues; it is not emulated.
      if (select < kCounters) counters_[select].write_control(value);
      break;
    }
    default:
      break;
  }
}

// Word reads have no side effects: at offset 0 only a byte read starts a conversion.
uint16_t EmulatedPm515::inw(uint16_t port) {
  const auto off = offset_of(port);
  if (!off) return kOpenBus16;
  if (*off == 2) return result_;
  if (*off == 6) return din_;
  return kOpenBus16;
}

void EmulatedPm515::outw(uint16_t port, uint16_t value) {
  const auto off = offset_of(port);
  if (off && *off == 6) dout_ = value;
}

// Updates the model even while the channel is held, so a release exposes the latest model code.
void EmulatedPm515::set_model_code(int ch, uint16_t code) {
  if (valid_channel(ch)) model_[ch] = std::min(code, kMaxCode);
}

void EmulatedPm515::hold_adc(int ch, uint16_t code) {
  if (valid_channel(ch)) held_[ch] = std::min(code, kMaxCode);
}

void EmulatedPm515::release_adc(int ch) {
  if (valid_channel(ch)) held_[ch].reset();
}

uint16_t EmulatedPm515::adc_code(int ch) const {
  if (!valid_channel(ch)) return 0;
  return held_[ch] ? *held_[ch] : model_[ch];
}

void EmulatedPm515::inject_pulses(int counter, int64_t n) {
  // A negative n must stop here, since the cast below would turn it into a huge pulse count.
  if (counter < 0 || counter >= kCounters || n <= 0) return;
  counters_[counter].pulse(static_cast<uint64_t>(n));
}

uint16_t EmulatedPm515::counter_value(int counter) const {
  if (counter < 0 || counter >= kCounters) return 0;
  return counters_[counter].count();
}

void EmulatedPm515::set_din(int bit, bool value) {
  if (bit < 0 || bit > 15) return;
  const auto mask = static_cast<uint16_t>(1u << bit);
  din_ = static_cast<uint16_t>(value ? (din_ | mask) : (din_ & ~mask));
}

}  // namespace kvr::sim
