// SPDX-License-Identifier: MIT

// The well as it was before the node first ran on it, and the records
// made while no broker could be reached: the latter go first, oldest
// first, historical with the time they were made; then the old well,
// deepest first, historical with no time (none was kept for it), unless
// the settings say sparkplug_backfill = off. And a well cleared for a new
// one starts a new sequence: the old well is never sent again.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "shared/le_bytes.h"
#include "sparkplug/cursor_file.h"
#include "support/child_process.h"
#include "support/run_kvr.h"
#include "support/sparkplug/broker.h"
#include "support/sparkplug/fleet_site.h"

namespace kvr::test {
namespace {

void sleep_s(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

class SparkplugBackfill : public ::testing::TestWithParam<bool> {};

TEST_P(SparkplugBackfill, RecordsMadeWhileTheBrokerWasDownGoFirstThenTheOldWellDeepestFirst) {
  const bool backfill = GetParam();
  TempDir dir(in_memory_temp_base());
  MosquittoBroker broker(dir / "broker", {.persistent = true});
  Capture capture(broker, dir.path(), "sub", "spy");
  broker.stop();

  DrillSite site;
  site.hole_depth_m = 50.0;
  site.bit_position_m = 50.0;
  prepare_drill_site(dir.path(), site);
  // The well so far: records 1 to 500 (0.1 m to 50.0 m).
  std::vector<uint8_t> old_well(1440000, 0);
  for (uint32_t j = 1; j <= 500; ++j)
    for (int k = 0; k < 6; ++k)
      le::put_f32(&old_well[j * 24 + static_cast<uint32_t>(k) * 4], static_cast<float>(j) + k);
  write_bytes(dir / "hsdata.dat", old_well);
  write_settings(dir.path(),
                 {"sparkplug_node = rig-5", std::string("sparkplug_backfill = ") + (backfill ? "on" : "off")});

  Script s;
  s.drill(record_a_second(1.0, 30)).at(60, "end");  // 50.0 m to 53.0 m: records 501 to 530
  ChildProcess kvr(dir.path(), KVR_BINARY,
                   kvr_arguments(dir.path(), s.text(), {"--speed", "20", "--sparkplug", broker.url()}), "kvr");
  sleep_s(0.6);  // about 12 s of the clock: records 501 to 511 made with the broker down
  broker.start();
  ASSERT_EQ(kvr.wait(60), 0) << kvr.err();
  sleep_s(0.5);
  capture.stop();
  const std::vector<SentRecord> records = sent_records(capture.messages());
  const std::vector<uint8_t> hs = read_bytes(dir / "hsdata.dat");

  // The records made while the broker was down come first, in order,
  // historical, with the times they were made.
  ASSERT_FALSE(records.empty());
  size_t down = 0;
  while (down < records.size() && records[down].index > 500 && records[down].historical) ++down;
  ASSERT_GE(down, 8u) << "records made while the broker was down";
  for (size_t i = 0; i < down; ++i) {
    EXPECT_EQ(records[i].index, 501 + i);
    ASSERT_TRUE(records[i].time_ms) << records[i].index;
    if (i > 0) {
      EXPECT_GT(*records[i].time_ms, *records[i - 1].time_ms);
    }
  }
  // Every new record once, in order; those made later live.
  std::vector<uint32_t> fresh, old;
  for (const SentRecord& r : records) {
    (r.index > 500 ? fresh : old).push_back(r.index);
    EXPECT_EQ(r.field_bits, record_bits(hs, r.index)) << "record " << r.index;
  }
  std::vector<uint32_t> want;
  for (uint32_t j = 501; j <= 530; ++j) want.push_back(j);
  EXPECT_EQ(fresh, want);
  if (!backfill) {
    EXPECT_TRUE(old.empty()) << old.size() << " records of the old well";
    return;
  }
  // The old well after them, deepest first, historical, its times unknown.
  want.clear();
  for (uint32_t j = 500; j >= 1; --j) want.push_back(j);
  EXPECT_EQ(old, want);
  for (size_t i = down; i < records.size(); ++i) {
    if (records[i].index > 500) continue;
    EXPECT_TRUE(records[i].historical);
    EXPECT_FALSE(records[i].time_ms);
  }
  const auto cursor = sparkplug::read_cursor(dir / sparkplug::kCursorFileName).cursor;
  ASSERT_TRUE(cursor);
  EXPECT_EQ(cursor->backfill_next, -1) << "the whole old well acknowledged";
}

INSTANTIATE_TEST_SUITE_P(OnAndOff, SparkplugBackfill, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "backfill_on" : "backfill_off");
                         });

TEST(SparkplugNewWell, AClearedWellStartsANewSequenceAndTheOldOneIsNeverSentAgain) {
  TempDir dir(in_memory_temp_base());
  MosquittoBroker broker(dir / "broker", {});
  Capture capture(broker, dir.path());
  prepare_drill_site(dir.path(), DrillSite{});
  write_settings(dir.path(), {"sparkplug_node = rig-6"});
  const std::vector<std::string> args = {"--speed", "20", "--sparkplug", broker.url()};
  {
    // Five records, then the history cleared for a new well (no password
    // set: Enter at the password and at the question); the program halts.
    Script s;
    s.drill(record_a_second(1.0, 5)).at(8, "key", "8").at(8.5, "key", "Enter").at(9.5, "key", "Enter");
    s.at(12, "dump", "cleared.json").at(12, "end");
    const RunResult r = run_kvr(dir.path(), s.text(), args);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(read_json(dir / "cleared.json")["JS"], 0) << "cleared";
  }
  {
    Script s;
    s.drill(record_a_second(1.0, 5)).at(10, "end");
    const RunResult r = run_kvr(dir.path(), s.text(), args);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  sleep_s(0.3);
  capture.stop();
  std::map<uint32_t, std::vector<uint32_t>> by_well;
  for (const SentRecord& r : sent_records(capture.messages())) by_well[r.well].push_back(r.index);
  ASSERT_EQ(by_well.size(), 2u);
  EXPECT_EQ(by_well[1], (std::vector<uint32_t>{1000, 1001, 1002, 1003, 1004, 1005}));
  const std::vector<uint32_t> written = written_records(read_bytes(dir / "hsdata.dat"));
  EXPECT_EQ(by_well[2], written) << "the new well's records, and none of the old";
  ASSERT_FALSE(written.empty());
  EXPECT_LT(written.back(), 10u);
  const auto cursor = sparkplug::read_cursor(dir / sparkplug::kCursorFileName).cursor;
  ASSERT_TRUE(cursor);
  EXPECT_EQ(cursor->well, 2u);
}

}  // namespace
}  // namespace kvr::test
