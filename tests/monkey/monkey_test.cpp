// The monkey's short run, and the cases it found.
#include "monkey/monkey.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>

namespace kvr::monkey {
namespace {

long from_env(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

// KVR_MONKEY_EVENTS, KVR_MONKEY_SEED, KVR_MONKEY_WORLD (one world alone,
// every event traced) make it the long run of scripts/monkey.sh.
TEST(Monkey, EveryInvariantHoldsUnderRandomEvents) {
  Options o;
  o.events = from_env("KVR_MONKEY_EVENTS", 20000);
  o.seed = static_cast<uint64_t>(from_env("KVR_MONKEY_SEED", 1));
  o.only_world = from_env("KVR_MONKEY_WORLD", -1);
  o.trace = o.only_world >= 0;
  const Report r = run_monkey(o);
  std::cout << r.summary();
  ASSERT_TRUE(r.failure.empty()) << r.failure;
}

// What the monkey found, each as the smallest script that showed it.
struct Finding {
  const char* what;
  const char* script;
};

void PrintTo(const Finding& f, std::ostream* os) { *os << f.what; }

class MonkeyFinding : public ::testing::TestWithParam<Finding> {};

TEST_P(MonkeyFinding, StaysMended) {
  const Report r = play_script(parse_script(GetParam().script), WorldSetup{});
  EXPECT_TRUE(r.failure.empty()) << r.failure;
}

INSTANTIATE_TEST_SUITE_P(Found, MonkeyFinding,
                         ::testing::Values(Finding{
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
)"}));

}  // namespace
}  // namespace kvr::monkey
