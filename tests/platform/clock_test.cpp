// SPDX-License-Identifier: MIT

// The clocks' monotonic reading: it moves with time itself and never with
// a time of day that is set.
#include <gtest/gtest.h>

#include "platform/system_clock.h"
#include "platform/virtual_clock.h"

namespace kvr::test {
namespace {

DateTime shifted(const DateTime& dt, int64_t hundredths) {
  return datetime_from_hundredths(hundredths_since_epoch(dt) + hundredths);
}

TEST(Clock, VirtualMonotonicReadingMovesWithThePassesOnly) {
  VirtualClock clock(date_time(2024, 3, 15, 23, 59, 59));
  EXPECT_EQ(clock.monotonic_hundredths(), 0);
  clock.pass();
  clock.advance(99);
  EXPECT_EQ(clock.monotonic_hundredths(), 100);
  EXPECT_EQ(clock.now().date.day, 16);            // past midnight
  clock.set(shifted(clock.now(), -100 * 86400));  // a day back
  EXPECT_EQ(clock.now().date.day, 15);
  EXPECT_EQ(clock.monotonic_hundredths(), 100);
  clock.pass();
  EXPECT_EQ(clock.monotonic_hundredths(), 101);
}

TEST(Clock, SystemMonotonicReadingIgnoresTheTimeOfDaySet) {
  SystemClock clock;
  const int64_t before = clock.monotonic_hundredths();
  clock.set(shifted(clock.now(), -100 * 3600));  // an hour back
  const int64_t after = clock.monotonic_hundredths();
  EXPECT_GE(after, before);
  EXPECT_LT(after - before, 100 * 60) << "not an hour's jump";
}

}  // namespace
}  // namespace kvr::test
