// SPDX-License-Identifier: MIT

// The alarms among the edge node's metrics, against a real broker and read
// by the decoder the project did not write: with the alarms switched on
// the birth declares the state of each alarm, active and acknowledged,
// Boolean and false while none stands; a gas show on the simulated rig
// turns the gas alarm active in the node's data, the operator's key turns
// it acknowledged and its clearing turns both back, each at the time
// alarms.log gives the event, and nothing else of the alarms is told.
// (Without the alarms the birth holds none of their metrics: the count of
// SparkplugSession's birth.)
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "support/alarm_world.h"
#include "support/child_process.h"
#include "support/run_kvr.h"
#include "support/sparkplug/broker.h"
#include "support/sparkplug/fleet_site.h"

namespace kvr::test {
namespace {

using nlohmann::json;

const std::vector<std::string> kAlarmMetrics = {
    "Alarms/Gas/Active",           "Alarms/Gas/Acknowledged",
    "Alarms/Weight on Bit/Active", "Alarms/Weight on Bit/Acknowledged",
    "Alarms/Kick/Active",          "Alarms/Kick/Acknowledged",
    "Alarms/Losses/Active",        "Alarms/Losses/Acknowledged",
};

// A change of an alarm metric in the node's data.
struct Change {
  std::string name;
  bool value = false;
  double at_s = 0;  // its timestamp, seconds of the run
};

TEST(SparkplugAlarms, EachAlarmsStateGoesOutWhenItChanges) {
  TempDir dir(in_memory_temp_base());
  MosquittoBroker broker(dir / "broker", {});
  Capture capture(broker, dir.path());
  write_demo(dir.path());  // the gas limit 2.5 %
  write_settings(dir.path(), {"sparkplug_node = rig-3"});
  Script script;
  script.at(20, "rig", "gas 3.5 40").at(45, "key", "F9").at(100, "dump", "done.json").at(100, "end");
  ChildProcess kvr(dir.path(), KVR_BINARY,
                   kvr_arguments(dir.path(), script.text(),
                                 {"--rig", "drilling", "--alarms", "on", "--speed", "20", "--sparkplug", broker.url()}),
                   "kvr");
  ASSERT_TRUE(wait_for_file(dir / "done.json", 60)) << kvr.err();
  kvr.wait(10);
  ASSERT_TRUE(capture.wait_for("/NDEATH/", 10)) << "the broker publishes the will";
  capture.stop();
  const std::vector<json> msgs = capture.messages();

  // The birth: every alarm's two states, Boolean, no unit, false.
  const std::vector<json> births = of_type(msgs, "NBIRTH");
  ASSERT_EQ(births.size(), 1u);
  for (const std::string& name : kAlarmMetrics) {
    const json* m = metric(births[0], name);
    ASSERT_TRUE(m) << name;
    EXPECT_EQ((*m)["datatype"], 11) << name;  // Boolean
    EXPECT_EQ(m->value("unit", ""), "") << name;
    EXPECT_EQ((*m)["value"], false) << name;
  }

  // The changes the data told, in the order sent.
  std::vector<Change> changes;
  for (const json& m : of_type(msgs, "NDATA"))
    for (const json& x : m["metrics"]) {
      const std::string name = x["name"];
      if (name.rfind("Alarms/", 0) != 0) continue;
      ASSERT_EQ(x["kind"], "boolean_value") << name;
      changes.push_back(
          {name, x["value"].get<bool>(), static_cast<double>(x["timestamp"].get<uint64_t>() - clock_ms(0)) / 1000.0});
    }
  const std::vector<LogLine> log = read_log(dir.path());
  ASSERT_EQ(log.size(), 3u);
  ASSERT_EQ(log[0].event, "raised");
  ASSERT_EQ(log[1].event, "acknowledged");
  ASSERT_EQ(log[2].event, "cleared");
  ASSERT_EQ(changes.size(), 4u);
  const struct {
    const char* name;
    bool value;
    const LogLine& event;
  } kExpected[] = {
      {"Alarms/Gas/Active", true, log[0]},
      {"Alarms/Gas/Acknowledged", true, log[1]},
      {"Alarms/Gas/Active", false, log[2]},
      {"Alarms/Gas/Acknowledged", false, log[2]},
  };
  for (size_t i = 0; i < changes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(changes[i].name, kExpected[i].name);
    EXPECT_EQ(changes[i].value, kExpected[i].value);
    // The log's time is the second the event happened in; the data go out
    // at the node's next interval (1 s of the instrument's clock).
    const double after_s = changes[i].at_s - kExpected[i].event.run_s();
    EXPECT_GE(after_s, 0.0);
    EXPECT_LT(after_s, 2.05);
  }
  EXPECT_NEAR(log[1].run_s(), 45.0, 1.0);
  EXPECT_EQ(kvr.err().find("Sparkplug"), std::string::npos) << kvr.err();
}

}  // namespace
}  // namespace kvr::test
