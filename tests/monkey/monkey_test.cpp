// SPDX-License-Identifier: MIT

// The monkey's short run, and the cases it found.
#include "support/monkey/monkey.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

namespace kvr::monkey {
namespace {

long from_env(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

// The short form: eight seeds of 2500 events each, every one reaching each
// screen the instrument has.
class MonkeyShortRun : public ::testing::TestWithParam<uint64_t> {};

TEST_P(MonkeyShortRun, EveryInvariantHolds) {
  Options o;
  o.seed = GetParam();
  o.events = 2500;
  const Report r = run_monkey(o);
  std::cout << r.summary();
  ASSERT_TRUE(r.failure.empty()) << r.failure;
  EXPECT_EQ(r.events, o.events);
  for (const char* screen :
       {"main", "channel check", "system parameters", "common settings", "sensor ranges", "encoder calibration",
        "system parameters + input window", "main + password window 请输入口令", "main + ask 历史数据存软盘"})
    EXPECT_GT(r.events_on.count(screen), 0u) << screen << " was not reached";
}

INSTANTIATE_TEST_SUITE_P(Seeds, MonkeyShortRun, ::testing::Values(1, 2, 3, 4, 5, 6, 7, 8));

// The long form, run by scripts/monkey.sh: KVR_MONKEY_EVENTS events from
// KVR_MONKEY_SEED, or KVR_MONKEY_WORLD alone with every event traced.
TEST(Monkey, LongRun) {
  if (!std::getenv("KVR_MONKEY_EVENTS") && !std::getenv("KVR_MONKEY_WORLD"))
    GTEST_SKIP() << "scripts/monkey.sh runs it";
  Options o;
  o.events = from_env("KVR_MONKEY_EVENTS", 1000000);
  o.seed = static_cast<uint64_t>(from_env("KVR_MONKEY_SEED", 1));
  o.only_world = from_env("KVR_MONKEY_WORLD", -1);
  o.trace = o.only_world >= 0;
  const Report r = run_monkey(o);
  std::cout << r.summary();
  ASSERT_TRUE(r.failure.empty()) << r.failure;
}

// A screen that the events do not leave (Esc leaves a settings screen
// open) gets its documented way out from the watchdog, and the main loop
// comes back.
TEST(Monkey, WatchdogLeavesAScreenByItsDocumentedKey) {
  std::string script = "+10 key Backspace\n";
  for (int i = 0; i < 320; ++i) script += "+3 key Esc\n";
  std::ostringstream trace;
  const Report r = play_script(parse_script(script), WorldSetup{}, 500, &trace);
  ASSERT_TRUE(r.failure.empty()) << r.failure;
  EXPECT_EQ(r.escapes.at("system parameters"), 1);
  EXPECT_NE(trace.str().find(" key 4    # system parameters"), std::string::npos) << trace.str();
}

// A failure is replayed from the trace's lines: every event reads back as
// the event it was written from.
TEST(Monkey, ScriptLinesReadBackAsTheirEvents) {
  const std::string lines[] = {
      "+0 key Enter",
      "+3 key LShift+PgUp",
      "+1 key raw 138 29 2",
      "+12 press 622 231 left 374",
      "+2 press 614 319 left+middle 80 to 614 139",
      "+5 move 536 261",
      "+9 printer busy 120 for 3000",
      "+1 printer ready",
      "+4 floppy in 4096",
      "+4 floppy protected",
      "+2 upgrade cut",
      "+7 adc 1 0 for 500",
      "+7 adc 5 model",
      "+3 din 4 1",
      "+3 pulses 1 250",
      "+0 cut",
  };
  for (const std::string& line : lines) {
    const auto e = Event::parse(line);
    ASSERT_TRUE(e) << line;
    EXPECT_EQ(e->text(), line);
  }
  for (const char* bad : {"key Enter", "+1 key NoSuchKey", "+1 press 1 2 sideways 3", "+1 printer jammed", "+x cut"})
    EXPECT_FALSE(Event::parse(bad)) << bad;
}

// What the monkey found, each as the smallest script that showed it.
struct Finding {
  const char* name;
  const char* what;
  const char* script;
};

void PrintTo(const Finding& f, std::ostream* os) { *os << f.what; }

class MonkeyFinding : public ::testing::TestWithParam<Finding> {};

TEST_P(MonkeyFinding, StaysMended) {
  const Report r = play_script(parse_script(GetParam().script), WorldSetup{});
  EXPECT_TRUE(r.failure.empty()) << GetParam().what << "\n" << r.failure;
}

INSTANTIATE_TEST_SUITE_P(Found, MonkeyFinding,
                         ::testing::Values(Finding{
                             "DepthBelowTheSurface",
                             "a bit position and hole depth entered below 0 m: the record of the wrapped step index "
                             "went past the end of the history file",
                             R"(
+10 key Backspace   # system parameters
+10 key W           # bit position
+5 key -
+2 key 1
+5 key Enter
+5 key Enter
+10 key U           # hole depth
+5 key -
+2 key 1
+5 key Enter
+5 key Enter
+10 key 4           # back to the main screen
)"}),
                         [](const ::testing::TestParamInfo<Finding>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvr::monkey
