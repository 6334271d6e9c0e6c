// SPDX-License-Identifier: MIT

// The alarms through the kvr program on the simulated rig: a gas show, a
// kick, losses and an overload made by the rig's script commands, what the
// operator sees and hears (the notice, the beeper's output bit), the key
// that acknowledges, the log, and everything else going on meanwhile.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "acquisition/alarms.h"
#include "support/alarm_world.h"
#include "support/screen_probe.h"

namespace kvr::test {
namespace {

constexpr float kGasLimit = 2.5f;  // the demo set-up's
constexpr int kBeeperBit = 1 << 2;
constexpr int kBeeperSwitch = 1 << 4;  // status bit 4

// The standing notice of the first place: columns 53 to 72, rows 120 to 179.
bool outside_first_notice(int x, int y) { return x < 424 || x >= 584 || y < 120 || y >= 180; }

// The screenshots are the same everywhere outside the first notice's place.
int differing_outside_notice(const IndexedPng& a, const IndexedPng& b) {
  int n = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) n += outside_first_notice(x, y) && a.at(x, y) != b.at(x, y);
  return n;
}

std::string alarm_state(const nlohmann::json& dump, const std::string& name) {
  for (const auto& a : dump["alarms"])
    if (a["alarm"] == name) return a["state"];
  return "";
}

// A gas show of 3.5 % peak over 40 s from T 20 (the demo's limit is
// 2.5 %), dumps every 0.05 s, the key at T 45, screenshots while the alarm
// sounds, once acknowledged and once it has cleared.
Script gas_show_script() {
  Script s;
  s.at(20, "rig", "gas 3.5 40");
  dumps_every(s, "d", 25, 50, 0.05);
  s.at(35, "screenshot", "raised.png").at(45, "key", "F9").at(47, "screenshot", "acknowledged.png");
  s.at(90, "dump", "cleared.json").at(90, "screenshot", "cleared.png").at(90.5, "end");
  return s;
}

TEST(ScriptedAlarms, AGasShowRaisesTheAlarmSoundsItsPatternAndTheKeyAcknowledgesIt) {
  TempDir dir;
  write_demo(dir.path());
  const RunResult r = run_rig(dir.path(), gas_show_script().text());
  ASSERT_EQ(r.status, 0) << r.err;
  const auto dumps = read_dumps(dir.path(), "d", 25, 50, 0.05);

  // Within 2 s of the value crossing the limit.
  long crossed = -1, raised = -1;
  for (const auto& [t, d] : dumps) {
    if (crossed < 0 && d["YYY"][5].get<float>() > kGasLimit) crossed = t;
    if (raised < 0 && alarm_state(d, "gas") == "raised") raised = t;
  }
  ASSERT_GE(crossed, 0) << "the show never crossed the limit";
  ASSERT_GE(raised, crossed);
  EXPECT_LE(raised - crossed, 200) << "raised " << (raised - crossed) / 100.0 << " s after the crossing";
  const nlohmann::json& at_raise = dumps.at(raised);
  ASSERT_EQ(at_raise["alarms"].size(), 1u);
  EXPECT_FLOAT_EQ(at_raise["alarms"][0]["limit"].get<float>(), kGasLimit);
  EXPECT_GT(at_raise["alarms"][0]["value"].get<float>(), kGasLimit);

  // The pattern on the beeper's output, though the beeper switch is off:
  // from the raise to the key, bursts of three 0.2 s tones every 2 s. The
  // pattern began at a pass up to 0.05 s before the first dump that saw it.
  EXPECT_EQ(at_raise["ZT"].get<int>() & kBeeperSwitch, 0);
  long first_on = raised;
  while (first_on < 4500 && !(dumps.at(first_on)["iovalue"].get<int>() & kBeeperBit)) first_on += 5;
  ASSERT_LE(first_on - raised, 5);
  bool matched = false;
  for (long lead = 0; lead < 5 && !matched; ++lead) {
    matched = true;
    for (long t = first_on; t < 4500; t += 5)
      matched =
          matched && ((dumps.at(t)["iovalue"].get<int>() & kBeeperBit) != 0) == alarm_pattern_on(t - first_on + lead);
  }
  EXPECT_TRUE(matched) << "the beeper's output does not follow the alarm pattern";
  for (const auto& [t, d] : dumps) {
    if (t < raised) {
      EXPECT_EQ(d["iovalue"].get<int>() & kBeeperBit, 0) << "beeper before the alarm, T " << t;
    }
  }

  // The key: acknowledged, and the beeper silent from the next pass on.
  for (long t = 4505; t <= 5000; t += 5) {
    const nlohmann::json& d = dumps.at(t);
    EXPECT_EQ(d["iovalue"].get<int>() & kBeeperBit, 0) << "T " << t / 100.0;
    if (d["YYY"][5].get<float>() > kGasLimit) {
      EXPECT_EQ(alarm_state(d, "gas"), "acknowledged") << "T " << t / 100.0;
    }
  }

  // Sampling, the clock and the figures went on all along.
  for (long t = 2505; t <= 5000; t += 5)
    EXPECT_EQ(dumps.at(t)["passes"].get<long>() - dumps.at(t - 5)["passes"].get<long>(), 5) << "T " << t / 100.0;
  EXPECT_GT(dumps.at(5000)["JS"].get<long>(), dumps.at(2500)["JS"].get<long>());

  // It cleared once the gas fell back.
  EXPECT_TRUE(read_json(dir / "cleared.json")["alarms"].empty());
  const std::vector<LogLine> log = read_log(dir.path());
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].event, "raised");
  EXPECT_EQ(log[1].event, "acknowledged");
  EXPECT_EQ(log[2].event, "cleared");
  for (const LogLine& l : log) {
    EXPECT_EQ(l.alarm, "gas");
    EXPECT_EQ(l.date, "2024-03-15");
    EXPECT_EQ(l.limit, "2.50");
    EXPECT_EQ(l.unit, "%");
    EXPECT_NEAR(std::stod(l.hole_depth), 1500.0, 1.0);
    EXPECT_EQ(l.bit_position, l.hole_depth);  // drilling on bottom
  }
  EXPECT_NEAR(log[0].run_s(), raised / 100.0, 1.0);
  EXPECT_NEAR(log[1].run_s(), 45.0, 1.0);
  EXPECT_LT(std::stod(log[2].value), kGasLimit);

  // The same run without alarms: the screens are the same outside the
  // notice, which stands while the alarm does (its title bar acknowledged
  // or not) and is gone once it cleared.
  TempDir plain;
  write_demo(plain.path());
  Script shots;
  shots.at(20, "rig", "gas 3.5 40").at(35, "screenshot", "raised.png").at(47, "screenshot", "acknowledged.png");
  shots.at(90, "screenshot", "cleared.png").at(90.5, "end");
  const RunResult p = run_rig(plain.path(), shots.text(), "");
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_FALSE(std::filesystem::exists(plain / "alarms.log"));
  for (const char* shot : {"raised.png", "acknowledged.png"}) {
    const IndexedPng with = read_png(dir / shot), without = read_png(plain / shot);
    EXPECT_TRUE(notice_shown(with, 0)) << shot;
    EXPECT_FALSE(notice_shown(with, 1)) << shot;
    EXPECT_FALSE(notice_shown(without, 0)) << shot;
    EXPECT_EQ(differing_outside_notice(with, without), 0) << shot;
  }
  const IndexedPng cleared = read_png(dir / "cleared.png");
  EXPECT_TRUE(same_area(cleared, read_png(plain / "cleared.png"), 0, 0, 639, 479));
}

// A kick and losses at a steady pump rate, each raised within a minute of
// its onset at the demo's limits, and an overload of the bit; each clears
// after the rig is back to normal, and nothing else is raised.
TEST(ScriptedAlarms, KickLossesAndOverloadAreRaisedAndClear) {
  TempDir dir;
  write_demo(dir.path());
  Script s;
  s.at(200, "rig", "kick").at(300, "rig", "normal").at(400, "rig", "losses").at(500, "rig", "normal");
  s.at(600, "rig", "wob 260").at(650, "rig", "normal").at(700, "end");
  const RunResult r = run_rig(dir.path(), s.text());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<LogLine> log = read_log(dir.path());
  ASSERT_EQ(log.size(), 6u);
  const struct {
    const char* alarm;
    double onset_s, back_s;
    const char* unit;
  } expected[] = {{"kick", 200, 300, "%"}, {"losses", 400, 500, "%"}, {"wob", 600, 650, "kN"}};
  for (size_t i = 0; i < 3; ++i) {
    const LogLine& up = log[2 * i];
    const LogLine& down = log[2 * i + 1];
    SCOPED_TRACE(expected[i].alarm);
    EXPECT_EQ(up.alarm, expected[i].alarm);
    EXPECT_EQ(up.event, "raised");
    EXPECT_GT(up.run_s(), expected[i].onset_s);
    EXPECT_LE(up.run_s(), expected[i].onset_s + 60);
    EXPECT_EQ(down.alarm, expected[i].alarm);
    EXPECT_EQ(down.event, "cleared");
    EXPECT_GT(down.run_s(), expected[i].back_s);
    EXPECT_EQ(up.unit, expected[i].unit);
  }
  // The returns' limits: a tenth of the pumps' 62 % either way.
  EXPECT_NEAR(std::stod(log[0].limit), 68.2, 0.5);
  EXPECT_NEAR(std::stod(log[2].limit), 55.8, 0.5);
  EXPECT_EQ(log[4].limit, "200.0");
}

// The operator's key works in every screen: with the common settings open
// (key 0), the alarm is raised, sounds, and the key acknowledges it there
// without reaching the screen.
TEST(ScriptedAlarms, AlarmsAreWatchedAndAcknowledgedInEveryScreen) {
  TempDir dir;
  write_demo(dir.path());
  Script s;
  s.at(10, "key", "0").at(20, "rig", "gas 3.5 40");
  dumps_every(s, "d", 30, 32, 0.05);
  s.at(33, "key", "F9").at(34, "dump", "ack.json").at(34, "screenshot", "screen.png").at(34.5, "end");
  const RunResult r = run_rig(dir.path(), s.text());
  ASSERT_EQ(r.status, 0) << r.err;
  const auto dumps = read_dumps(dir.path(), "d", 30, 32, 0.05);
  int tones = 0;
  for (const auto& [t, d] : dumps) {
    EXPECT_EQ(alarm_state(d, "gas"), "raised") << "T " << t / 100.0;
    tones += (d["iovalue"].get<int>() & kBeeperBit) != 0;
  }
  EXPECT_GT(tones, 0);
  const auto ack = read_json(dir / "ack.json");
  EXPECT_EQ(alarm_state(ack, "gas"), "acknowledged");
  EXPECT_EQ(ack["iovalue"].get<int>() & kBeeperBit, 0);
  // Still the common settings screen: its frame covers the panel's place.
  const IndexedPng shot = read_png(dir / "screen.png");
  TempDir plain;
  write_demo(plain.path());
  const RunResult p = run_rig(plain.path(), "10 key 0\n34 screenshot screen.png\n34.5 end\n", "off");
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_TRUE(same_area(shot, read_png(plain / "screen.png"), 0, 0, 407, 369));
}

}  // namespace
}  // namespace kvr::test
