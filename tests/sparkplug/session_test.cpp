// SPDX-License-Identifier: MIT

// The edge node's session against a real broker, read by a subscriber and
// decoded by Python's protobuf from the specification's field numbers:
// NBIRTH first with every metric, its datatype and unit; DBIRTH of the
// history; NDATA with what changed, in seq order; a DDATA for every record
// the history file holds, its fields to the bit; the NDEATH with the
// birth's bdSeq when the instrument is killed. A rebirth command gives the
// births again; nothing else a command asks is obeyed, one line for each
// episode of them, garbage and a huge payload included.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <set>
#include <thread>

#include "support/child_process.h"
#include "support/run_kvr.h"
#include "support/sanitizers.h"
#include "support/sparkplug/broker.h"
#include "support/sparkplug/fleet_site.h"

namespace kvr::test {
namespace {

using nlohmann::json;

long rss_kb(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(f, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

int lines_with(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

const std::vector<std::pair<std::string, std::string>> kNodeMetrics = {
    {"Depth/Hole", "m"},
    {"Depth/Bit", "m"},
    {"Depth/Lag", "m"},
    {"Depth/Above Bottom", "m"},
    {"Hook/Height", "m"},
    {"Hook/Load", "kN"},
    {"Weight on Bit", "kN"},
    {"Gas/Total Hydrocarbon", "%"},
    {"Returns/Flow", "%"},
    {"Drilling Time/Last Metre", "min"},
    {"Drilling Time/This Metre", "min"},
    {"Status/Auto", ""},
    {"Status/Hook Loaded", ""},
    {"Status/Pump On", ""},
    {"Status/Printing", ""},
    {"Status/Beeper", ""},
    {"Status/Drilling", ""},
};

TEST(SparkplugSession, BirthsFirstThenDataInSeqOrderEveryRecordAndTheDeathWhenKilled) {
  TempDir dir(in_memory_temp_base());
  MosquittoBroker broker(dir / "broker", {});
  Capture capture(broker, dir.path());
  prepare_drill_site(dir.path(), DrillSite{});
  write_settings(dir.path(), {"sparkplug_node = rig-1", "sparkplug_group = North Sea"});
  Script script;
  script.drill(record_a_second(2.0, 20));  // 100.0 m to 102.0 m: records 1001 to 1020
  script.at(20, "dump", "d20.json").at(25, "dump", "done.json");
  ChildProcess kvr(dir.path(), KVR_BINARY,
                   kvr_arguments(dir.path(), script.text(), {"--speed", "20", "--sparkplug", broker.url()}), "kvr");
  ASSERT_TRUE(wait_for_file(dir / "done.json", 60)) << kvr.err();
  ASSERT_TRUE(capture.wait_for("/DDATA/", 5)) << kvr.err();
  kill(kvr.pid(), SIGKILL);
  kvr.wait(10);
  ASSERT_TRUE(capture.wait_for("/NDEATH/", 10)) << "the broker publishes the will";
  capture.stop();
  const std::vector<json> msgs = capture.messages();
  ASSERT_GE(msgs.size(), 3u);
  for (const auto& m : msgs) {
    ASSERT_FALSE(m.contains("error")) << m.dump();
    EXPECT_EQ(m["topic"].get<std::string>().rfind("spBv1.0/North Sea/", 0), 0u) << m["topic"];
  }

  // The birth: first, seq 0, the session's bdSeq, every metric with its
  // datatype, the figures with their units.
  const json& birth = msgs[0];
  ASSERT_EQ(birth["topic"], "spBv1.0/North Sea/NBIRTH/rig-1");
  EXPECT_EQ(birth["seq"], 0);
  const json* bd = metric(birth, "bdSeq");
  ASSERT_TRUE(bd);
  EXPECT_EQ((*bd)["datatype"], 4);  // Int64
  const json* rebirth = metric(birth, "Node Control/Rebirth");
  ASSERT_TRUE(rebirth);
  EXPECT_EQ((*rebirth)["datatype"], 11);
  EXPECT_EQ((*rebirth)["value"], false);
  ASSERT_EQ(birth["metrics"].size(), kNodeMetrics.size() + 2);
  for (const auto& [name, unit] : kNodeMetrics) {
    const json* m = metric(birth, name);
    ASSERT_TRUE(m) << name;
    EXPECT_EQ((*m)["datatype"], unit.empty() ? 11 : 9) << name;  // Boolean, Float
    EXPECT_EQ(m->value("unit", ""), unit) << name;
    EXPECT_TRUE(m->contains("value")) << name;
  }
  const json& device_birth = msgs[1];
  ASSERT_EQ(device_birth["topic"], "spBv1.0/North Sea/DBIRTH/rig-1/history");
  EXPECT_EQ(device_birth["seq"], 1);
  for (const auto& [name, type, unit] :
       std::vector<std::tuple<std::string, int, std::string>>{{"Well", 7, ""},
                                                              {"Record", 7, ""},
                                                              {"Depth", 10, "m"},
                                                              {"Drilling Time", 9, "min"},
                                                              {"Gas Peak", 9, "%"},
                                                              {"Return Flow", 9, "%"},
                                                              {"Lag Depth", 9, "m"},
                                                              {"Hook Load", 9, "kN"},
                                                              {"Weight on Bit", 9, "kN"}}) {
    const json* m = metric(device_birth, name);
    ASSERT_TRUE(m) << name;
    EXPECT_EQ((*m)["datatype"], type) << name;
    EXPECT_EQ(m->value("unit", ""), unit) << name;
  }

  // Every message of the session but the death has its seq, each once;
  // within each QoS the order is the order sent.
  ASSERT_EQ(type_of(msgs.back()), "NDEATH");
  std::set<int> seqs;
  for (size_t i = 0; i + 1 < msgs.size(); ++i) {
    ASSERT_TRUE(msgs[i].contains("seq")) << msgs[i].dump();
    EXPECT_TRUE(seqs.insert(msgs[i]["seq"].get<int>()).second) << "seq " << msgs[i]["seq"] << " twice";
  }
  EXPECT_EQ(*seqs.begin(), 0);
  EXPECT_EQ(*seqs.rbegin(), static_cast<int>(seqs.size()) - 1) << "no seq left out";
  for (const char* type : {"NDATA", "DDATA"}) {
    int last = -1;
    for (const auto& m : of_type(msgs, type)) {
      EXPECT_GT(m["seq"].get<int>(), last) << type;
      last = m["seq"];
    }
  }

  // A DDATA record for every record of the history file, in order, its
  // fields to the bit: the drilled ones live, stamped with the
  // instrument's clock; the first, of the step the hole depth stood in at
  // start-up (written in the start-up's first sampling cycle, before the
  // node ran), as the well's backfill: historical, its time not known.
  const std::vector<uint8_t> hs = read_bytes(dir / "hsdata.dat");
  const std::vector<uint32_t> written = written_records(hs);
  ASSERT_EQ(written.size(), 21u);
  EXPECT_EQ(written.front(), 1000u);
  EXPECT_EQ(written.back(), 1020u);
  const std::vector<SentRecord> records = sent_records(msgs);
  ASSERT_EQ(records.size(), written.size());
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].index, written[i]);
    EXPECT_EQ(records[i].field_bits, record_bits(hs, written[i])) << "record " << written[i];
    EXPECT_EQ(records[i].well, 1u);
    EXPECT_EQ(records[i].historical, i == 0) << "record " << written[i];
    if (i == 0) {
      EXPECT_FALSE(records[i].time_ms);
      continue;
    }
    ASSERT_TRUE(records[i].time_ms);
    EXPECT_GE(*records[i].time_ms, clock_ms(2.0));
    EXPECT_LE(*records[i].time_ms, clock_ms(25.0));
  }

  // The node's data as of 20 s, the birth's values and the changes after
  // it laid over each other, is what the state dump of that pass holds.
  const json d20 = read_json(dir / "d20.json");
  std::map<std::string, double> as_of_20;
  for (const auto& m : msgs) {
    if (type_of(m) != "NBIRTH" && type_of(m) != "NDATA") continue;
    for (const auto& x : m["metrics"])
      if (x.contains("timestamp") && x["timestamp"].get<uint64_t>() <= clock_ms(20.0) && x["kind"] == "float_value")
        as_of_20[x["name"]] = x["value"].get<double>();
  }
  EXPECT_EQ(static_cast<float>(as_of_20["Depth/Hole"]), d20["YYY"][0].get<float>());
  EXPECT_EQ(static_cast<float>(as_of_20["Depth/Bit"]), d20["YYY"][2].get<float>());
  EXPECT_EQ(static_cast<float>(as_of_20["Hook/Height"]), d20["YYY"][6].get<float>());
  EXPECT_GE(of_type(msgs, "NDATA").size(), 15u) << "about one a second while the hook moves";

  // The death: the broker's will, with the birth's bdSeq and no seq.
  const json& death = msgs.back();
  EXPECT_EQ(death["topic"], "spBv1.0/North Sea/NDEATH/rig-1");
  EXPECT_FALSE(death.contains("seq"));
  ASSERT_TRUE(metric(death, "bdSeq"));
  EXPECT_EQ((*metric(death, "bdSeq"))["value"], (*bd)["value"]);
  EXPECT_EQ(kvr.err().find("Sparkplug"), std::string::npos) << kvr.err();
}

TEST(SparkplugSession, ARebirthCommandGivesTheBirthsAgainAndNothingElseIsObeyedOneLineAnEpisode) {
  TempDir dir(in_memory_temp_base());
  MosquittoBroker broker(dir / "broker", {});
  Capture capture(broker, dir.path());
  prepare_drill_site(dir.path(), DrillSite{});
  write_settings(dir.path(), {"sparkplug_node = rig-2"});
  const auto rebirth =
      command_payload(json::array({{{"name", "Node Control/Rebirth"}, {"boolean_value", true}}}), dir.path());
  const auto reboot =
      command_payload(json::array({{{"name", "Node Control/Reboot"}, {"boolean_value", true}}}), dir.path());
  const auto device = command_payload(json::array({{{"name", "Record"}, {"int_value", 1}}}), dir.path());
  Script script;
  script.drill(record_a_second(2.0, 5));
  script.at(40, "dump", "40.json").at(100, "dump", "100.json").at(140, "dump", "end.json").at(140, "end");
  // Twenty seconds of the instrument's clock a second: an episode of
  // ignored commands ends after 60 s of it without one.
  ChildProcess kvr(dir.path(), KVR_BINARY,
                   kvr_arguments(dir.path(), script.text(), {"--speed", "20", "--sparkplug", broker.url()}), "kvr");
  ASSERT_TRUE(capture.wait_for("/NBIRTH/", 10)) << kvr.err();
  const std::string ncmd = "spBv1.0/KVR/NCMD/rig-2";
  publish(broker, ncmd, rebirth, dir.path());
  const auto second_birth = [&] { return of_type(capture.messages(), "NBIRTH").size() >= 2; };
  for (int i = 0; i < 200 && !second_birth(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(second_birth());

  // One episode: another control, garbage, a device command.
  publish(broker, ncmd, reboot, dir.path());
  publish(broker, ncmd, {0xde, 0xad, 0xbe, 0xef, 0xff, 0xff, 0x0f}, dir.path());
  publish(broker, "spBv1.0/KVR/DCMD/rig-2/history", device, dir.path());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(lines_with(kvr.err(), "ignored"), 1) << kvr.err();
  EXPECT_NE(kvr.err().find("'Node Control/Reboot' = true"), std::string::npos) << kvr.err();
  ASSERT_FALSE(std::filesystem::exists(dir / "40.json")) << "the episode was over before 40 s of the clock";

  // Another episode, once 60 s of the clock have passed without an ignored
  // command: a payload of 16 MiB, not read, and the memory it took given
  // back.
  ASSERT_TRUE(wait_for_file(dir / "100.json", 30));
  const long before_kb = rss_kb(kvr.pid());
  publish(broker, ncmd, std::vector<uint8_t>(16u << 20, 0x5a), dir.path());
  for (int i = 0; i < 200 && lines_with(kvr.err(), "ignored") < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(lines_with(kvr.err(), "ignored"), 2) << kvr.err();
  EXPECT_NE(kvr.err().find("a command of 16777216 bytes, not read"), std::string::npos) << kvr.err();
  const long after_kb = rss_kb(kvr.pid());
  // Only the plain build measures memory (the sanitizer keeps what is freed).
  if (!kUnderAsan) {
    EXPECT_LT(after_kb - before_kb, 4096) << "resident " << before_kb << " kB before, " << after_kb << " kB after";
  }

  ASSERT_EQ(kvr.wait(60), 0) << kvr.err();
  EXPECT_EQ(read_json(dir / "end.json")["passes"].get<long>(), 14000) << "every pass of the run";
  capture.stop();
  const auto msgs = capture.messages();
  // The births again, seq from 0, the same session's bdSeq; only a rebirth.
  const auto births = of_type(msgs, "NBIRTH");
  ASSERT_EQ(births.size(), 2u);
  EXPECT_EQ(births[1]["seq"], 0);
  EXPECT_EQ((*metric(births[1], "bdSeq"))["value"], (*metric(births[0], "bdSeq"))["value"]);
  size_t at = 0;
  while (!(type_of(msgs[at]) == "NBIRTH" && at > 0)) ++at;
  ASSERT_LT(at + 1, msgs.size());
  EXPECT_EQ(type_of(msgs[at + 1]), "DBIRTH");
  EXPECT_EQ(msgs[at + 1]["seq"], 1);
  EXPECT_EQ(of_type(msgs, "DBIRTH").size(), 2u);
}

}  // namespace
}  // namespace kvr::test
