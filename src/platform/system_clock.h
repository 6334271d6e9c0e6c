// SPDX-License-Identifier: MIT

// The computer's own clock. Setting the date or time moves an offset kept
// by the instrument; the operating system's clock is left alone (changing
// it needs privileges the instrument does not ask for).
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/clock.h"

namespace kvr {

class SystemClock : public Clock {
 public:
  SystemClock();
  DateTime now() const override;
  bool set(const DateTime& dt) override;
  int64_t offset_hundredths() const override { return offset_hundredths_; }
  void set_offset_hundredths(int64_t offset) override { offset_hundredths_ = offset; }
  void pass() override {}
  double seconds_since_start() const override;
  int64_t monotonic_hundredths() const override;
  bool is_virtual() const override { return false; }

 private:
  int64_t offset_hundredths_ = 0;
  double start_s_ = 0.0;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace kvr
