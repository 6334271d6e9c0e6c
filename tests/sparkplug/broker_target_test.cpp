// SPDX-License-Identifier: MIT

// The broker as the installer writes it, and the ids that go into topics.
#include "sparkplug/broker_target.h"

#include <gtest/gtest.h>

namespace kvr::sparkplug {
namespace {

// Each row goes through parse_broker_target; an accepted one is compared by its describe() text,
// which spells out the port even where the input left it out.
TEST(BrokerTarget, TheFormsTheInstallerWrites) {
  struct Case {
    const char* text;
    const char* described;  // nullptr: refused
  };
  // With no port given, mqtt gets 1883 and mqtts 8883. An IPv6 address needs its brackets, and a
  // lone trailing slash is dropped while a longer path is refused. Ports 0 and 65536 lie just
  // outside 1 to 65535.
  const Case cases[] = {
      {"mqtt://broker", "mqtt://broker:1883"},
      {"mqtts://broker.example.com", "mqtts://broker.example.com:8883"},
      {"mqtt://10.0.0.5:1884", "mqtt://10.0.0.5:1884"},
      {"mqtts://[fd00::5]:8884", "mqtts://[fd00::5]:8884"},
      {"mqtt://[::1]", "mqtt://[::1]:1883"},
      {"mqtt://broker/", "mqtt://broker:1883"},
      {"off", "off"},
      {"broker:1883", nullptr},
      {"tcp://broker", nullptr},
      {"mqtt://", nullptr},
      {"mqtt://broker:0", nullptr},
      {"mqtt://broker:65536", nullptr},
      {"mqtt://broker:port", nullptr},
      {"mqtt://user@broker", nullptr},
      {"mqtt://bro ker", nullptr},
      {"mqtt://fd00::5", nullptr},
      {"mqtt://[fd00::5", nullptr},
      {"mqtt://broker/path", nullptr},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto t = parse_broker_target(c.text, error);
    if (c.described) {
      // Fatal, since the next line dereferences t; the rows after it are then not tried.
      ASSERT_TRUE(t) << c.text << ": " << error;
      EXPECT_EQ(t->describe(), c.described) << c.text;
    } else {
      EXPECT_FALSE(t) << c.text;
      EXPECT_NE(error.find("expected mqtt://HOST[:PORT]"), std::string::npos) << c.text << ": " << error;
    }
  }
}

TEST(BrokerTarget, IdsKeepTheTopicWhole) {
  // Spaces, dots and UTF-8 beyond ASCII are allowed.
  for (const char* good : {"KVR", "rig-7", "Rig 7", "钻机七号", "a.b_c"}) EXPECT_TRUE(is_sparkplug_id(good)) << good;
  const std::string too_long(65, 'x');
  // In MQTT a slash would split the topic into another level, and + and # are subscription
  // wildcards.
  for (const std::string& bad :
       {std::string(), std::string("a/b"), std::string("a+b"), std::string("a#"), std::string("tab\there"), too_long})
    EXPECT_FALSE(is_sparkplug_id(bad)) << bad;
}

}  // namespace
}  // namespace kvr::sparkplug
