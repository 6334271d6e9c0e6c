// SPDX-License-Identifier: MIT

// The operator's clock setting: which dates and times a clock takes, the
// offset it reports and is given back, and "clock.dat" that keeps it.
#include <gtest/gtest.h>

#include <tuple>

#include "platform/system_clock.h"
#include "platform/virtual_clock.h"
#include "settings/clock_offset_file.h"
#include "shared/le_bytes.h"
#include "support/run_kvr.h"

namespace kvr::test {
namespace {

DateTime at(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
  return date_time(year, month, day, hour, minute, second);
}

// The records keep the system's field order; the helpers take the usual
// one, and a braced list in the usual order is another time.
TEST(DateAndTimeRecords, TheHelpersTakeTheUsualOrder) {
  const DateTime dt = date_time(2024, 3, 15, 9, 5, 7, 42);
  EXPECT_EQ(dt.date.year, 2024);
  EXPECT_EQ(dt.date.month, 3);
  EXPECT_EQ(dt.date.day, 15);
  EXPECT_EQ(huntime(dt.time), 9 * 360000 + 5 * 6000 + 7 * 100 + 42);
  // A braced list is the system's order: minute, hour, hundredths, second
  // (05:09:00.07), and year, day, month (1999-03-07).
  EXPECT_EQ(huntime(TimeRecord{9, 5, 7, 0}), huntime(time_record(5, 9, 0, 7)));
  const DateRecord braced{1999, 7, 3};
  const DateRecord built = date_record(1999, 3, 7);
  EXPECT_EQ(std::tie(braced.year, braced.month, braced.day), std::tie(built.year, built.month, built.day));
}

TEST(ClockSetting, OnlyRealDatesAndTimesFrom1980To2099) {
  struct Case {
    DateTime dt;
    bool ok;
  } cases[] = {
      {at(2024, 2, 29), true},         {at(2023, 2, 29), false},
      {at(2000, 2, 29), true},         {at(2099, 12, 31, 23, 59, 59), true},
      {at(2100, 1, 1), false},         {at(1979, 12, 31), false},
      {at(1980, 1, 1, 0, 0, 0), true}, {at(2024, 13, 1), false},
      {at(2024, 0, 10), false},        {at(2024, 4, 31), false},
      {at(2024, 4, 0), false},         {at(2024, 4, 1, 24), false},
      {at(2024, 4, 1, 10, 60), false}, {at(2024, 4, 1, 10, 0, 60), false},
      {at(2024, 4, 1, -1), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_settable(c.dt), c.ok) << c.dt.date.year << "-" << c.dt.date.month << "-" << c.dt.date.day << " "
                                       << c.dt.time.hour << ":" << c.dt.time.minute << ":" << c.dt.time.second;
}

TEST(ClockSetting, BothClocksRefuseAnImpossibleSettingAndKeepTheirOffset) {
  VirtualClock v(at(2024, 3, 15, 9, 5, 7));
  SystemClock s;
  for (Clock* c : {static_cast<Clock*>(&v), static_cast<Clock*>(&s)}) {
    ASSERT_TRUE(c->set(at(2024, 4, 1, 10, 15, 0)));
    const int64_t offset = c->offset_hundredths();
    EXPECT_FALSE(c->set(at(2024, 2, 30)));
    EXPECT_EQ(c->offset_hundredths(), offset);
    EXPECT_EQ(c->now().date.month, 4);
  }
  // 1 April 10:15 on a clock that runs from 15 March 09:05:07.
  EXPECT_EQ(v.offset_hundredths(), (17 * 24 * 3600 + 3600 + 9 * 60 + 53) * int64_t{100});
}

TEST(ClockSetting, AnOffsetHandedBackGivesTheSameTime) {
  VirtualClock first(at(2024, 3, 15, 9, 5, 7));
  first.advance(1234);
  ASSERT_TRUE(first.set(at(2031, 7, 4, 6, 30, 0)));
  first.advance(500);
  VirtualClock second(at(2024, 3, 15, 9, 5, 7));
  second.advance(1234 + 500);
  second.set_offset_hundredths(first.offset_hundredths());
  EXPECT_EQ(hundredths_since_epoch(second.now()), hundredths_since_epoch(first.now()));
  EXPECT_EQ(second.now().time.second, 5);
}

TEST(ClockOffsetFile, RoundTripAndGarbage) {
  TempDir dir;
  EXPECT_EQ(load_clock_offset(dir.path()), 0);  // no file: the computer's time
  for (int64_t offset : {int64_t{1}, int64_t{-1}, int64_t{147258300}, -kMaxClockOffsetHundredths}) {
    ASSERT_TRUE(save_clock_offset(dir.path(), offset));
    EXPECT_EQ(read_bytes(dir / "clock.dat").size(), 8u);
    EXPECT_EQ(load_clock_offset(dir.path()), offset);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "clock.dat.new"));

  std::vector<uint8_t> b(8);
  le::put_i64(b.data(), 0x0102030405060708);
  write_bytes(dir / "clock.dat", b);
  EXPECT_EQ(read_bytes(dir / "clock.dat"), (std::vector<uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(load_clock_offset(dir.path()), 0);  // beyond any offset a clock takes
  le::put_i64(b.data(), 360000);
  b.pop_back();
  write_bytes(dir / "clock.dat", b);
  EXPECT_EQ(load_clock_offset(dir.path()), 0);  // short
  b.resize(9, 0);
  write_bytes(dir / "clock.dat", b);
  EXPECT_EQ(load_clock_offset(dir.path()), 0);  // long
}

}  // namespace
}  // namespace kvr::test
