// SPDX-License-Identifier: MIT

// Date and time records as the instrument keeps them, and the hundredths
// of the day that the event poll and the sampling cycle count in.
#pragma once

#include <cstdint>

namespace kvr {

// THE FIELDS ARE IN THE SYSTEM'S ORDER, NOT THE USUAL ONE: a date record is
// {year, day, month} and a time record {minute, hour, hundredths, second},
// as the PC's date and time services filled them. A braced list follows
// that order, so TimeRecord{9, 5, 7, 0} is 05:09:00.07, not 09:05:07. Build
// records from their parts with date_record, time_record and date_time
// below, which take them in the usual order.
struct DateRecord {
  int year = 0;  // full year, e.g. 2024
  int day = 0;
  int month = 0;
};

struct TimeRecord {
  int minute = 0;
  int hour = 0;
  int hundredths = 0;
  int second = 0;
};

struct DateTime {
  DateRecord date;
  TimeRecord time;
};

// The records from their parts in the usual order: year, month, day; hour,
// minute, second, hundredths.
constexpr DateRecord date_record(int year, int month, int day) {
  DateRecord d;
  d.year = year;
  d.month = month;
  d.day = day;
  return d;
}

constexpr TimeRecord time_record(int hour, int minute, int second, int hundredths = 0) {
  TimeRecord t;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  t.hundredths = hundredths;
  return t;
}

constexpr DateTime date_time(int year, int month, int day, int hour, int minute, int second, int hundredths = 0) {
  return DateTime{date_record(year, month, day), time_record(hour, minute, second, hundredths)};
}

constexpr int32_t kHundredthsPerDay = 8640000;

// Hundredths of a second since midnight: 0 .. 8639999.
constexpr int32_t huntime(const TimeRecord& t) {
  return t.hour * 360000 + t.minute * 6000 + t.second * 100 + t.hundredths;
}

// The dates and times a clock accepts when the operator sets it: a real
// calendar day from 1980 to 2099 (the range the PC's own clock keeps) and a
// real time of day. Anything else is refused, with no change.
constexpr bool is_settable(const DateTime& dt) {
  const DateRecord& d = dt.date;
  const TimeRecord& t = dt.time;
  if (d.year < 1980 || d.year > 2099 || d.month < 1 || d.month > 12 || d.day < 1) return false;
  constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = d.year % 4 == 0 && (d.year % 100 != 0 || d.year % 400 == 0);
  if (d.day > kDays[d.month - 1] + (d.month == 2 && leap ? 1 : 0)) return false;
  return t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 59 &&
         t.hundredths >= 0 && t.hundredths <= 99;
}

}  // namespace kvr
