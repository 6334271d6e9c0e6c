// Date and time records as the instrument keeps them, and the hundredths
// of the day that the event poll and the sampling cycle count in.
#pragma once

#include <cstdint>

namespace kvr {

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

constexpr int32_t kHundredthsPerDay = 8640000;

// Hundredths of a second since midnight: 0 .. 8639999.
constexpr int32_t huntime(const TimeRecord& t) {
  return t.hour * 360000 + t.minute * 6000 + t.second * 100 + t.hundredths;
}

}  // namespace kvr
