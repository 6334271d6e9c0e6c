// SPDX-License-Identifier: MIT

// The live alarms between two sampling passes: the beeper's pattern while
// one sounds and its end, the operator's acknowledgement, and the log line
// of each event.
#include "acquisition/alarms.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "acquisition/depth.h"
#include "platform/virtual_clock.h"
#include "support/run_kvr.h"

namespace kvr {
namespace {

// Checks the alarms in simulated time, where one tick of 10 ms stands for one sampling pass. The
// alarm tests build a Watch, set gas or weight values in its State and call pass(), which takes
// the beeper output and then has the values judged. Results are read from that output, the active
// list and the log file in a temporary directory. The pattern function is checked on its own
// first, as a later test uses it as the reference.
TEST(AlarmPattern, BurstsOfThreeTonesEveryTwoSeconds) {
  std::string seen;
  for (int64_t t = 0; t < 400; t += 10) seen += alarm_pattern_on(t) ? '#' : '.';
  // One character a tenth of a second.
  EXPECT_EQ(seen, "##..##..##..........##..##..##..........");
}

struct Watch {
  test::TempDir dir;
  VirtualClock clock{date_time(2024, 3, 15, 9, 5, 7)};
  State st;
  // Built from clock and dir, so both must stay declared above it.
  Alarms alarms{clock, dir.path()};
  int64_t now = 0;

  Watch() {
    // 2.5 is the limit the log lines repeat; gas at 0.4 stays below it, so a fresh Watch raises
    // nothing.
    st.AD[ad::kGasAlarm] = {2.5f, 0.0f, 0.0f};
    st.YYY[yyy::kHoleDepth] = st.YYY[yyy::kBitPosition] = 1500.25f;
    st.YYY[yyy::kGas] = 0.4f;
  }
  // One sampling pass: the beeper output it writes (nullopt: none), then
  // the values judged.
  std::optional<bool> pass() {
    // Taken before judging: an alarm raised in this pass is first heard in the next one, at
    // pattern position 0.
    const std::optional<bool> beeper = alarms.take_beeper_bit();
    clock.advance(1);
    alarms.judge(st, ++now);
    return beeper;
  }
  std::vector<std::string> log() const {
    std::ifstream f(dir / AlarmLog::kFileName);
    std::vector<std::string> lines;
    for (std::string line; std::getline(f, line);) lines.push_back(line);
    return lines;
  }
};

TEST(Alarms, TheBeeperSoundsThePatternUntilTheAlarmIsAcknowledged) {
  Watch w;
  // Tests for nullopt, not silence: an optional holding false would fail here too.
  for (int i = 0; i < 100; ++i) ASSERT_FALSE(w.pass()) << "the beeper is left to the cuttings beep";
  w.st.YYY[yyy::kGas] = 3.0f;
  while (!w.alarms.sounding()) ASSERT_FALSE(w.pass());
  // Two seconds of passes follow the pattern from the raise on.
  std::string seen;
  for (int i = 0; i < 200; ++i) seen += *w.pass() ? '#' : '.';
  std::string expected;
  for (int t = 0; t < 200; ++t) expected += alarm_pattern_on(t) ? '#' : '.';
  EXPECT_EQ(seen, expected);

  w.alarms.acknowledge(w.st);
  EXPECT_FALSE(w.alarms.sounding());
  EXPECT_EQ(w.pass(), std::optional<bool>(false)) << "the tone is switched off once";
  for (int i = 0; i < 300; ++i) ASSERT_FALSE(w.pass());
  ASSERT_EQ(w.alarms.active().size(), 1u);
  EXPECT_TRUE(w.alarms.active()[0].acknowledged);
  EXPECT_FLOAT_EQ(w.alarms.active()[0].value, 3.0f);

  // It clears, and comes back: it sounds anew.
  w.st.YYY[yyy::kGas] = 0.4f;
  // 1100 passes are 11 s, enough to outlast the wait before clearing: gas drops at about 09:05:13
  // and the log has the clearing at 09:05:23.
  for (int i = 0; i < 1100; ++i) w.pass();
  EXPECT_TRUE(w.alarms.active().empty());
  w.st.YYY[yyy::kGas] = 3.0f;
  for (int i = 0; i < 60; ++i) w.pass();
  EXPECT_TRUE(w.alarms.sounding());

  const std::vector<std::string> log = w.log();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0] + "\n", AlarmLog::kHeader);
  EXPECT_EQ(log[1], "2024-03-15,09:05:08,raised,gas,3.00,2.50,%,1500.25,1500.25");
  EXPECT_EQ(log[2], "2024-03-15,09:05:10,acknowledged,gas,3.00,2.50,%,1500.25,1500.25");
  EXPECT_EQ(log[3], "2024-03-15,09:05:23,cleared,gas,0.40,2.50,%,1500.25,1500.25");
  EXPECT_EQ(log[4], "2024-03-15,09:05:25,raised,gas,3.00,2.50,%,1500.25,1500.25");
}

TEST(Alarms, AnAcknowledgementWithNothingSoundingDoesNothing) {
  Watch w;
  for (int i = 0; i < 100; ++i) w.pass();
  w.alarms.acknowledge(w.st);
  // Not even the header is written until there is an event to log.
  EXPECT_FALSE(std::filesystem::exists(w.dir / AlarmLog::kFileName));
}

TEST(Alarms, AnAlarmRaisedAfterAnAcknowledgementSoundsAgain) {
  Watch w;
  w.st.AD[ad::kWeightOnBitAlarm] = {200.0f, 80.0f, 0.0f};
  w.st.YYY[yyy::kGas] = 3.0f;
  for (int i = 0; i < 100; ++i) w.pass();
  w.alarms.acknowledge(w.st);
  // Compared with true because the first of these passes may still return false, the single
  // switch-off.
  for (int i = 0; i < 100; ++i) ASSERT_FALSE(w.pass() == std::optional<bool>(true));
  w.st.ZT |= zt::kDrilling;
  w.st.YYY[yyy::kWeightOnBit] = 260.0f;
  for (int i = 0; i < 400; ++i) w.pass();
  EXPECT_TRUE(w.alarms.sounding());
  const auto active = w.alarms.active();
  ASSERT_EQ(active.size(), 2u);
  EXPECT_EQ(active[0].kind, AlarmKind::kGas);
  EXPECT_TRUE(active[0].acknowledged);
  EXPECT_EQ(active[1].kind, AlarmKind::kWob);
  EXPECT_FALSE(active[1].acknowledged);
}

}  // namespace
}  // namespace kvr
