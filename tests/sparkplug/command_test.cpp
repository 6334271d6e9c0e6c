// SPDX-License-Identifier: MIT

// What a host application's command asks, as the edge node judges it:
// "Node Control/Rebirth" set true is obeyed; everything else is ignored with
// a one-line account of what it asked.
#include "sparkplug/command.h"

#include <gtest/gtest.h>

#include "sparkplug/metrics.h"

namespace kvr::sparkplug {
namespace {

std::vector<uint8_t> bytes_of(const Payload& p) {
  const std::string s = encode(p);
  return {s.begin(), s.end()};
}

Payload with(std::initializer_list<std::pair<const char*, int>> metrics) {
  // Each metric: a name and a value (-1: no value, 0/1: a boolean, 2: a
  // string, 3: an integer).
  Payload p;
  p.set_timestamp(1);
  for (const auto& [name, kind] : metrics) {
    Metric& m = add_metric(p, name, 0);
    if (kind == 0 || kind == 1) m.set_boolean_value(kind == 1);
    if (kind == 2) m.set_string_value("now");
    if (kind == 3) m.set_int_value(7);
  }
  return p;
}

TEST(Command, OnlyARebirthSetTrueIsObeyed) {
  struct Case {
    const char* what;
    Payload payload;
    bool rebirth;
    const char* ignored;  // a part of the account; "" none
  };
  const std::vector<Case> cases = {
      {"rebirth", with({{"Node Control/Rebirth", 1}}), true, ""},
      {"rebirth false", with({{"Node Control/Rebirth", 0}}), false, "'Node Control/Rebirth' = false"},
      {"rebirth as a string", with({{"Node Control/Rebirth", 2}}), false, "'Node Control/Rebirth' = \"now\""},
      {"rebirth without a value", with({{"Node Control/Rebirth", -1}}), false, "'Node Control/Rebirth'"},
      {"another control", with({{"Node Control/Reboot", 1}}), false, "'Node Control/Reboot' = true"},
      {"a setting", with({{"Depth/Hole", 3}}), false, "'Depth/Hole' = 7"},
      {"rebirth and more", with({{"Node Control/Rebirth", 1}, {"Node Control/Next Server", 1}}), true,
       "'Node Control/Next Server' = true"},
      {"nothing", with({}), false, "nothing in it"},
  };
  for (const Case& c : cases) {
    const auto bytes = bytes_of(c.payload);
    const CommandVerdict v = judge_command(bytes, bytes.size());
    EXPECT_EQ(v.rebirth, c.rebirth) << c.what;
    if (*c.ignored) {
      EXPECT_NE(v.ignored.find(c.ignored), std::string::npos) << c.what << ": " << v.ignored;
    } else {
      EXPECT_EQ(v.ignored, "") << c.what;
    }
  }
}

TEST(Command, GarbageAndHugePayloadsAreIgnoredAndTheAccountStaysOneShortLine) {
  const std::vector<uint8_t> garbage = {0xff, 0xff, 0xff, 0xff, 0x0a, 0x01};
  CommandVerdict v = judge_command(garbage, garbage.size());
  EXPECT_FALSE(v.rebirth);
  EXPECT_NE(v.ignored.find("not a Sparkplug B payload"), std::string::npos) << v.ignored;

  v = judge_command({}, 50u << 20);
  EXPECT_FALSE(v.rebirth);
  EXPECT_EQ(v.ignored, "a command of 52428800 bytes, not read");

  // Many metrics with long names full of control characters.
  Payload p;
  for (int k = 0; k < 500; ++k) add_metric(p, std::string(300, '\n') + "\x1b[2J", 0).set_boolean_value(true);
  const auto bytes = bytes_of(p);
  v = judge_command(bytes, bytes.size());
  EXPECT_LE(v.ignored.size(), 200u);
  for (char c : v.ignored) EXPECT_GE(static_cast<unsigned char>(c), 0x20u);
}

}  // namespace
}  // namespace kvr::sparkplug
