// SPDX-License-Identifier: MIT

#include "sparkplug/timestamps.h"

#include <chrono>
#include <ctime>

namespace kvr::sparkplug {

// Gives the instrument's local time and the computer's own clock as milliseconds since 1970, the
// former by the process's time zone.
uint64_t epoch_ms(const DateTime& local) {
  std::tm tm{};
  tm.tm_year = local.date.year - 1900;
  tm.tm_mon = local.date.month - 1;
  tm.tm_mday = local.date.day;
  tm.tm_hour = local.time.hour;
  tm.tm_min = local.time.minute;
  tm.tm_sec = local.time.second;
  // Leaves it to mktime whether summer time applies.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  // A failed conversion (-1) becomes 0, which a HistoryRecord takes as not known.
  if (t < 0) return 0;
  return static_cast<uint64_t>(t) * 1000u + static_cast<uint64_t>(local.time.hundredths) * 10u;
}

uint64_t wall_epoch_ms() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

}  // namespace kvr::sparkplug
