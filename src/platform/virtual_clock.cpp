// SPDX-License-Identifier: MIT

#include "platform/virtual_clock.h"

namespace kvr {

// Years are counted from March, which puts the leap day last. For 1970-01-01, y is 1969, era 4,
// yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
int64_t days_from_civil(int year, int month, int day) {
  int64_t y = year - (month <= 2 ? 1 : 0);
  // Rounds down for negative years too, so that yoe stays within 0 to 399.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t mp = (month + 9) % 12;
  int64_t doy = (153 * mp + 2) / 5 + day - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

DateRecord civil_from_days(int64_t z) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing, so the last day of an era stays in its last year: doe
  // 146096 becomes 145999, and yoe is 399, not 400.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return date_record(static_cast<int>(y + (m <= 2 ? 1 : 0)), m, d);
}

int64_t hundredths_since_epoch(const DateTime& dt) {
  return days_from_civil(dt.date.year, dt.date.month, dt.date.day) * kHundredthsPerDay + huntime(dt.time);
}

DateTime datetime_from_hundredths(int64_t t) {
  // Rounds down, so that h is never negative: t = -1 gives day -1 and the time 23:59:59.99.
  int64_t days = t >= 0 ? t / kHundredthsPerDay : (t - kHundredthsPerDay + 1) / kHundredthsPerDay;
  int64_t h = t - days * kHundredthsPerDay;
  DateTime dt;
  dt.date = civil_from_days(days);
  dt.time = time_record(static_cast<int>(h / 360000), static_cast<int>(h / 6000 % 60), static_cast<int>(h / 100 % 60),
                        static_cast<int>(h % 100));
  return dt;
}

VirtualClock::VirtualClock(const DateTime& start) : start_hundredths_(hundredths_since_epoch(start)) {}

DateTime VirtualClock::now() const {
  return datetime_from_hundredths(start_hundredths_ + set_offset_ + elapsed_hundredths_);
}

bool VirtualClock::set(const DateTime& dt) {
  if (!is_settable(dt)) return false;
  // Replaces any earlier offset; the elapsed count is left alone, and later passes go on from the
  // time set here.
  set_offset_ = hundredths_since_epoch(dt) - (start_hundredths_ + elapsed_hundredths_);
  return true;
}

}  // namespace kvr
