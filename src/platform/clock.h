// SPDX-License-Identifier: MIT

// The one clock every time read and set goes through: the system clock or
// a virtual clock that moves one hundredth of a second per poll pass.
#pragma once

#include <cstdint>

#include "shared/datetime.h"

namespace kvr {

class Clock {
 public:
  virtual ~Clock() = default;
  // Local date and time of day, to the hundredth.
  virtual DateTime now() const = 0;
  // Sets the instrument's date and time (the parameter editor does this).
  // An impossible date or time (see is_settable) is refused: false, and
  // the clock stays as it was.
  virtual bool set(const DateTime& dt) = 0;
  // The operator's setting, as the hundredths the clock runs ahead of its
  // source (the computer's clock, or the virtual clock's own count). set()
  // moves it; the operator side keeps it across restarts and hands it back
  // here at start-up.
  virtual int64_t offset_hundredths() const = 0;
  virtual void set_offset_hundredths(int64_t offset) = 0;
  // Called once per poll pass. The virtual clock advances by one
  // hundredth here; the system clock does nothing.
  virtual void pass() = 0;
  // Seconds since the program started (virtual or wall), the time base of
  // automation scripts.
  virtual double seconds_since_start() const = 0;
  // Hundredths of a second since the program started, never stepped: the
  // time of day may be set or jump (editor, time service, daylight saving),
  // this reading only moves forward with time itself. Elapsed times are
  // measured on it; the time of day is for showing and printing.
  virtual int64_t monotonic_hundredths() const = 0;
  virtual bool is_virtual() const = 0;
};

}  // namespace kvr
