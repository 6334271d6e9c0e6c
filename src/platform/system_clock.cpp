// SPDX-License-Identifier: MIT

#include "platform/system_clock.h"

#include <chrono>
#include <ctime>

#include "platform/virtual_clock.h"

namespace kvr {
namespace {

// Local time as hundredths since 1970-01-01 00:00 local.
int64_t local_hundredths() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t secs = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&secs, &tm);
  // The milliseconds of the running second, cut to hundredths: 987 ms gives 98. They come from the
  // same reading as secs, so fraction and seconds belong together.
  int64_t centis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000 / 10;
  // Counting days from the local calendar fields makes the result local time rather than UTC.
  return days_from_civil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) * kHundredthsPerDay + tm.tm_hour * 360000 +
         tm.tm_min * 6000 + tm.tm_sec * 100 + centis;
}

// Read from the steady clock, so a change to the system's date does not disturb elapsed time.
double wall_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

SystemClock::SystemClock() : start_s_(wall_seconds()), start_(std::chrono::steady_clock::now()) {}

DateTime SystemClock::now() const { return datetime_from_hundredths(local_hundredths() + offset_hundredths_); }

bool SystemClock::set(const DateTime& dt) {
  if (!is_settable(dt)) return false;
  // Measured against the raw local time, without the old offset, so a second set replaces the
  // first instead of adding to it.
  offset_hundredths_ = hundredths_since_epoch(dt) - local_hundredths();
  return true;
}

double SystemClock::seconds_since_start() const { return wall_seconds() - start_s_; }

int64_t SystemClock::monotonic_hundredths() const {
  using namespace std::chrono;
  // Counts from construction and cuts toward zero: 1.239 s gives 123.
  return duration_cast<duration<int64_t, std::centi>>(steady_clock::now() - start_).count();
}

}  // namespace kvr
