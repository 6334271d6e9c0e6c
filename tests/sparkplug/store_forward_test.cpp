// SPDX-License-Identifier: MIT

// Store-and-forward from the durable history: during drilling runs the
// broker is stopped for a stretch and started again, the instrument is
// killed, and its power is cut by the fault layer; each time it starts
// again on its files. Afterwards the office's listener has had every
// record from the first to the last at least once, the repeats no more
// than what the window keeps in flight at each break, and its rebuilt
// history equals the rig's "hsdata.dat" to the byte over the drilled
// stretch, so that kvr-export reads it as the rig's own.
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>
#include <thread>

#include "sparkplug/edge_node.h"
#include "support/child_process.h"
#include "support/run_kvr.h"
#include "support/sparkplug/broker.h"
#include "support/sparkplug/fleet_site.h"

namespace kvr::test {
namespace {

const std::string kFleetListen = std::filesystem::path(KVR_BINARY).parent_path() / "kvr-fleet-listen";
const std::string kExport = std::filesystem::path(KVR_BINARY).parent_path() / "kvr-export";

void sleep_s(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

TEST(SparkplugStoreAndForward, NothingIsLostAcrossABrokerOutageAKillAndAPowerCut) {
  TempDir dir(in_memory_temp_base());
  MosquittoBroker broker(dir / "broker", {.persistent = true});
  prepare_drill_site(dir.path(), DrillSite{});
  write_settings(dir.path(), {"sparkplug_node = rig-4"});
  // The office: a session the broker keeps, so that it misses nothing
  // while the broker is restarted.
  ChildProcess listen(dir.path(), kFleetListen,
                      {broker.url(), "--client-id", "office", "--history", "rebuilt.dat", "--node", "KVR/rig-4"},
                      "listen");
  for (int i = 0; i < 500 && listen.err().find("connected") == std::string::npos; ++i) sleep_s(0.01);
  ASSERT_NE(listen.err().find("connected"), std::string::npos) << listen.err();
  const std::vector<std::string> args = {"--speed", "20", "--sparkplug", broker.url()};

  // A broker outage in the middle of a run: down from about 10 s to 22 s
  // of the instrument's clock.
  {
    Script s;
    s.drill(record_a_second(1.0, 40)).at(50, "end");
    ChildProcess kvr(dir.path(), KVR_BINARY, kvr_arguments(dir.path(), s.text(), args), "kvr1");
    sleep_s(0.5);
    broker.stop();
    sleep_s(0.6);
    broker.start();
    ASSERT_EQ(kvr.wait(60), 0) << kvr.err();
    const std::string err = kvr.err();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line for the outage: " << err;
  }
  // Killed in the middle of a run.
  {
    Script s;
    s.drill(record_a_second(1.0, 40)).at(100, "end");
    ChildProcess kvr(dir.path(), KVR_BINARY, kvr_arguments(dir.path(), s.text(), args), "kvr2");
    sleep_s(1.0);
    kill(kvr.pid(), SIGKILL);
    kvr.wait(10);
  }
  // The power cut at the 30th change of a file after 10 s: the history,
  // its journal, the CMOS bytes, the cursor and the times all count.
  {
    Script s;
    s.drill(record_a_second(1.0, 40)).at(10, "cut", "30 3").at(100, "end");
    const RunResult r = run_kvr(dir.path(), s.text(), args);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_NE(r.err.find("power cut"), std::string::npos) << r.err;
  }
  // A last run that drills on and ends as the operator ends it.
  {
    Script s;
    s.drill(record_a_second(1.0, 10))
        .at(40, "key", "Esc")
        .at(40.1, "press", "320 240 right")
        .at(40.2, "release", "right");
    s.at(60, "end");
    const RunResult r = run_kvr(dir.path(), s.text(), args);
    ASSERT_EQ(r.status, 0) << r.err;
  }

  const std::vector<uint8_t> hs = read_bytes(dir / "hsdata.dat");
  const std::vector<uint32_t> written = written_records(hs);
  ASSERT_GT(written.size(), 60u);
  const uint32_t first = written.front(), last = written.back();
  // Until the listener has had the last one.
  const std::string last_line = "  record " + std::to_string(last) + " (";
  for (int i = 0; i < 500 && listen.out().find(last_line) == std::string::npos; ++i) sleep_s(0.01);
  sleep_s(0.2);
  kill(listen.pid(), SIGTERM);
  ASSERT_EQ(listen.wait(10), 0) << listen.err();
  const std::string shown = listen.out();

  // Every record from the first to the last, the repeats few.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      shown, m, std::regex(R"(KVR/rig-4 well 1: (\d+) records (\d+)-(\d+), (\d+) received again, (\d+) missing)")))
      << shown.substr(shown.size() > 2000 ? shown.size() - 2000 : 0);
  EXPECT_EQ(std::stoul(m[1]), written.size());
  EXPECT_EQ(std::stoul(m[2]), first);
  EXPECT_EQ(std::stoul(m[3]), last);
  EXPECT_EQ(std::stoul(m[5]), 0u);
  EXPECT_LE(std::stoul(m[4]), 3u * sparkplug::EdgeNode::kWindowRecords) << "repeats beyond what was in flight";
  EXPECT_NE(shown.find(", historical"), std::string::npos) << "the records made while the broker was down";

  // The office's history is the rig's, to the byte, over the drilled stretch.
  const std::vector<uint8_t> rebuilt = read_bytes(dir / "rebuilt.dat");
  ASSERT_EQ(rebuilt.size(), hs.size());
  const size_t from = size_t{first} * 24, to = size_t{last + 1} * 24;
  EXPECT_TRUE(std::equal(hs.begin() + from, hs.begin() + to, rebuilt.begin() + from));
  EXPECT_EQ(rebuilt, hs) << "and nothing else";

  // kvr-export reads it as the rig's own.
  std::filesystem::create_directories(dir / "office");
  std::filesystem::copy_file(dir / "rebuilt.dat", dir / "office" / "hsdata.dat");
  char depth[32];
  std::snprintf(depth, sizeof depth, "%.1f", last / 10.0);
  const RunResult office =
      run_program(dir.path(), kExport, {"--format", "csv", "--workdir", "office", "--depth", depth});
  const RunResult rig = run_program(dir.path(), kExport, {"--format", "csv", "--depth", depth});
  ASSERT_EQ(office.status, 0) << office.err;
  EXPECT_EQ(office.out, rig.out);
}

}  // namespace
}  // namespace kvr::test
