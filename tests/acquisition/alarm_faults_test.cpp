// SPDX-License-Identifier: MIT

// The alarms where things go wrong: limits that are no limits, a log the
// disk refuses; and how they are switched on and off (settings file and
// command line), off changing nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "support/alarm_world.h"
#include "support/screen_probe.h"

namespace kvr::test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Everything the rig can do at once, against limits that are none: the
// run goes through, raises nothing and writes no log.
TEST(AlarmFaults, LimitsThatAreNoLimitsNeverFire) {
  const std::array<float, 2> rows[] = {{kNaN, 0.0f}, {kInf, 0.0f}, {1.0f, -kInf}, {10.0f, 50.0f}, {kNaN, kNaN}};
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << row[0] << " " << row[1]);
    TempDir dir;
    write_demo(dir.path());
    set_alarm_rows(dir.path(), row);
    const RunResult r = run_rig(dir.path(),
                                "10 rig gas 4.5 60\n100 rig kick\n100 rig wob 300\n200 dump d.json\n"
                                "200 screenshot s.png\n200.5 end\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto d = read_json(dir / "d.json");
    ASSERT_TRUE(d.contains("alarms"));
    EXPECT_TRUE(d["alarms"].empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "alarms.log"));
    EXPECT_FALSE(notice_shown(read_png(dir / "s.png"), 0));
  }
}

// The log refused by the disk: the notice of a failed write beside the
// alarm's, stderr names the file, and nothing else stops; once the disk
// takes it again every event is there in order.
TEST(AlarmFaults, ALogTheDiskRefusesShowsItsNoticeAndLosesNothing) {
  TempDir dir;
  write_demo(dir.path());
  Script s;
  s.at(0, "writes", "alarms.log fail").at(20, "rig", "gas 3.5 40");
  s.at(40, "dump", "failing.json").at(40, "screenshot", "failing.png").at(41, "dump", "later.json");
  s.at(50, "writes", "alarms.log ok").at(52, "screenshot", "mended.png");
  s.at(90, "dump", "end.json").at(90, "screenshot", "end.png").at(90.5, "end");
  const RunResult r = run_rig(dir.path(), s.text());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("cannot write alarms.log: Input/output error"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("alarms.log is written again"), std::string::npos) << r.err;

  const auto failing = read_json(dir / "failing.json");
  ASSERT_EQ(failing["alarms"].size(), 1u);
  EXPECT_EQ(failing["alarms"][0]["alarm"], "gas");
  EXPECT_EQ(read_json(dir / "later.json")["passes"].get<long>() - failing["passes"].get<long>(), 100);
  const IndexedPng shot = read_png(dir / "failing.png");
  EXPECT_TRUE(notice_shown(shot, 0)) << "the alarm";
  EXPECT_TRUE(notice_shown(shot, 1)) << "the log's failed write";
  const IndexedPng mended = read_png(dir / "mended.png");
  EXPECT_TRUE(notice_shown(mended, 0));
  EXPECT_FALSE(notice_shown(mended, 1));

  EXPECT_TRUE(read_json(dir / "end.json")["alarms"].empty());
  EXPECT_FALSE(notice_shown(read_png(dir / "end.png"), 0));
  const std::vector<LogLine> log = read_log(dir.path());
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].event, "raised");
  EXPECT_LT(log[0].run_s(), 40);
  EXPECT_EQ(log[1].event, "cleared");
}

// Where the alarms are switched: off unless asked for, the settings file's
// `alarms`, the command line winning over it, a value that is neither on
// nor off told and taken as off.
TEST(AlarmFaults, TheSettingAndTheOptionSwitchTheAlarms) {
  struct Case {
    const char* setting;  // nullptr: no settings file
    const char* option;   // "": none
    bool on;
    const char* told;
  };
  const Case cases[] = {
      {nullptr, "", false, ""},
      {"alarms = on\n", "", true, ""},
      {"alarms = off\n", "", false, ""},
      {"alarms = on\n", "off", false, ""},
      {"alarms = off\n", "on", true, ""},
      {"alarms = yes\n", "", false, "kvr.conf: alarms 'yes' is neither on nor off; alarms off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.setting ? c.setting : "(no file)") << " --alarms " << c.option);
    TempDir dir;
    write_demo(dir.path());
    if (c.setting) {
      std::ofstream(dir / "kvr.conf") << c.setting;
      std::filesystem::permissions(dir / "kvr.conf",
                                   std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    const RunResult r = run_rig(dir.path(), "20 rig gas 3.5 40\n35 dump d.json\n35.5 end\n", c.option);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto d = read_json(dir / "d.json");
    EXPECT_EQ(d.contains("alarms"), c.on);
    EXPECT_EQ(std::filesystem::exists(dir / "alarms.log"), c.on);
    if (*c.told) {
      EXPECT_NE(r.err.find(c.told), std::string::npos) << r.err;
    }
  }
  TempDir dir;
  const RunResult bad = run_kvr(dir.path(), "1 end\n", {"--alarms", "maybe"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("invalid value 'maybe' for --alarms (on or off)"), std::string::npos) << bad.err;
}

// With the alarms off the acknowledgement key is a key like any other,
// which no screen uses: the run is the one without it.
TEST(AlarmFaults, OffTheKeyChangesNothing) {
  TempDir with_key, without;
  for (const TempDir* d : {&with_key, &without}) write_demo(d->path());
  const RunResult a = run_rig(with_key.path(),
                              "20 rig gas 3.5 40\n30 key F9\n31 screenshot s.png\n31 dump d.json\n"
                              "31.5 end\n",
                              "off");
  const RunResult b =
      run_rig(without.path(), "20 rig gas 3.5 40\n31 screenshot s.png\n31 dump d.json\n31.5 end\n", "off");
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_TRUE(same_area(read_png(with_key / "s.png"), read_png(without / "s.png"), 0, 0, 639, 479));
  EXPECT_EQ(read_json(with_key / "d.json"), read_json(without / "d.json"));
}

}  // namespace
}  // namespace kvr::test
