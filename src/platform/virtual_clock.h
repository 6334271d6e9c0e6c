// SPDX-License-Identifier: MIT

// A clock that moves one hundredth of a second per poll pass, for
// deterministic runs and fast-forwarded demos.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace kvr {

class VirtualClock : public Clock {
 public:
  explicit VirtualClock(const DateTime& start);

  DateTime now() const override;
  bool set(const DateTime& dt) override;
  int64_t offset_hundredths() const override { return set_offset_; }
  void set_offset_hundredths(int64_t offset) override { set_offset_ = offset; }
  void pass() override { ++elapsed_hundredths_; }
  double seconds_since_start() const override { return static_cast<double>(elapsed_hundredths_) / 100.0; }
  // Moved by the passes (and advance), never by set.
  int64_t monotonic_hundredths() const override { return elapsed_hundredths_; }
  bool is_virtual() const override { return true; }

  // Moves the clock on by a number of hundredths (tests).
  void advance(int64_t hundredths) { elapsed_hundredths_ += hundredths; }

 private:
  int64_t start_hundredths_ = 0;  // hundredths since 1970-01-01 00:00 of the (re)set time
  int64_t elapsed_hundredths_ = 0;
  int64_t set_offset_ = 0;  // added by set()
};

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t days_from_civil(int year, int month, int day);
DateRecord civil_from_days(int64_t days);
// Hundredths of a second since 1970-01-01 00:00, and back.
int64_t hundredths_since_epoch(const DateTime& dt);
DateTime datetime_from_hundredths(int64_t t);

}  // namespace kvr
