// SPDX-License-Identifier: MIT

// A power cut while drilling: the program is stopped dead (`end`) at
// arbitrary moments. Every 0.1 m step the instrument had handed over must
// be in "hsdata.dat" with the drilling time it showed, and the next start
// must resume from positions no older than about a second.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "history/history_record.h"
#include "history/step_journal.h"
#include "shared/le_bytes.h"
#include "support/drill_site.h"
#include "support/run_kvr.h"

namespace kvr::test {
namespace {

constexpr double kDumpEvery_s = 0.5;

struct Shown {
  int32_t JS = 0;
  float drilling_time = 0;  // YYY[yyy::kDrillingTime]: the last record's drilling time
};

// What the panel showed while the scripted drilling ran until the program
// was stopped dead at cut_s.
struct CutRun {
  std::map<uint32_t, Shown> shown;  // per record index, from the dumps
  Shown at_cut, a_second_before;
};

CutRun drill_and_cut(const std::filesystem::path& dir, double cut_s) {
  const Pace pace;
  // The state between injections every half second, and at the cut itself.
  Script script;
  script.drill(pace, cut_s);
  std::vector<double> dump_times;
  for (double t = pace.first_s - 0.25; t < cut_s; t += kDumpEvery_s) dump_times.push_back(t);
  dump_times.push_back(cut_s);
  for (size_t i = 0; i < dump_times.size(); ++i) script.at(dump_times[i], "dump", "d" + std::to_string(i) + ".json");
  script.at(cut_s, "end");
  RunResult r = run_kvr(dir, script.text());
  EXPECT_EQ(r.status, 0) << r.err;

  CutRun run;
  for (size_t i = 0; i < dump_times.size(); ++i) {
    const auto d = read_json(dir / ("d" + std::to_string(i) + ".json"));
    const Shown s{d["JS"].get<int32_t>(), d["YYY"][4].get<float>()};
    const uint32_t j = record_index(d["YYY"][0].get<double>());
    if (run.shown.count(j)) {
      EXPECT_EQ(run.shown[j].drilling_time, s.drilling_time) << "record " << j << " changed";
    }
    run.shown[j] = s;
    if (dump_times[i] <= cut_s - 1.0) run.a_second_before = s;
    run.at_cut = s;
  }
  return run;
}

class PowerCut : public ::testing::TestWithParam<double> {};

TEST_P(PowerCut, LosesNoHandedOverRecordAndResumesFromCmos) {
  const double cut_s = GetParam();
  TempDir dir;
  const DrillSite site;
  prepare_drill_site(dir.path(), site);
  const CutRun run = drill_and_cut(dir.path(), cut_s);
  ASSERT_FALSE(::testing::Test::HasFailure());
  const std::map<uint32_t, Shown>& shown = run.shown;
  const Shown at_cut = run.at_cut, a_second_before = run.a_second_before;
  const uint32_t last = record_index(at_cut.JS / 100000.0);

  const std::vector<uint8_t> hs = read_bytes(dir / "hsdata.dat");
  ASSERT_EQ(hs.size(), 1440000u);
  for (uint32_t j = 1001; j <= last; ++j) {
    ASSERT_TRUE(shown.count(j)) << "no dump showed record " << j;
    EXPECT_GT(history_field(hs, j, 0), 0.0f) << "record " << j;
    EXPECT_EQ(history_field(hs, j, 0), shown.at(j).drilling_time) << "record " << j;
  }
  for (uint32_t j = last + 1; j < last + 50; ++j) EXPECT_EQ(history_field(hs, j, 0), 0.0f) << "record " << j;

  // The next start finds the positions of the cut, or of at most about a
  // second before it, and a hook counter that belongs to that bit
  // position (100 units of depth per count on the linear table).
  RunResult r = run_kvr(dir.path(), "0.5 dump again.json\n1 end\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto again = read_json(dir / "again.json");
  const int32_t JS = again["JS"].get<int32_t>();
  EXPECT_LE(JS, at_cut.JS);
  EXPECT_GE(JS, a_second_before.JS);
  EXPECT_EQ(again["ZTWZ"].get<int32_t>(), JS);  // on bottom throughout
  EXPECT_EQ(again["ZTWZ"].get<int32_t>() + 100 * again["HHH"].get<int32_t>(),
            std::lround(site.bit_position_m * 100000) + 100 * site.hook_counts);

  // Every record, up to and including that of the step the depth stands
  // in, is as it was: the restart resumes that step without rewriting it.
  const std::vector<uint8_t> after = read_bytes(dir / "hsdata.dat");
  ASSERT_EQ(after.size(), hs.size());
  for (uint32_t j = 1001; j <= record_index(JS / 100000.0); ++j)
    EXPECT_EQ(history_field(after, j, 0), history_field(hs, j, 0)) << "record " << j;
}

// The cut as the disk may take it at its worst: every write to the history
// files since they were last flushed is lost. Start-up left them flushed
// (all zeros here) and the run makes fewer steps than the step journal
// holds, so they are put back all zeros; the journal brings every record
// the panel showed back at the next start.
TEST(PowerCutLosingUnflushedWrites, TheNextStartHasEveryRecordThePanelShowed) {
  TempDir dir;
  prepare_drill_site(dir.path(), DrillSite{});
  const CutRun run = drill_and_cut(dir.path(), 88.88);
  ASSERT_FALSE(::testing::Test::HasFailure());
  const uint32_t last = record_index(run.at_cut.JS / 100000.0);
  ASSERT_GT(last, 1005u);
  ASSERT_LT(last - 1000, StepJournal::kEntries) << "no checkpoint flushed the history files during the run";
  ASSERT_TRUE(std::filesystem::exists(dir / kStepJournalFileName));
  write_bytes(dir / kHistoryFileName, std::vector<uint8_t>(1440000, 0));
  write_bytes(dir / kStopTimeFileName, std::vector<uint8_t>(240000, 0));

  RunResult r = run_kvr(dir.path(), "0.5 dump again.json\n1 end\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<uint8_t> hs = read_bytes(dir / kHistoryFileName);
  for (uint32_t j = 1001; j <= last; ++j) {
    ASSERT_TRUE(run.shown.count(j)) << "no dump showed record " << j;
    EXPECT_EQ(history_field(hs, j, 0), run.shown.at(j).drilling_time) << "record " << j;
  }
}

// The depth of a new step reaches CMOS in the sampling cycle that writes the
// step's record; here the record write is refused and the power goes before
// it could be written again. The next start stands in that step: it writes
// the record rather than taking it as written.
TEST(PowerCutBetweenHandOffAndRecord, TheNextStartWritesTheRecord) {
  TempDir dir;
  prepare_drill_site(dir.path(), DrillSite{});
  Script script;
  script.drill(Pace{1.0, 0.5, 100, 8}).at(3.2, "writes", "hsdata.dat fail").at(5, "dump", "cut.json").at(6, "end");
  RunResult r = run_kvr(dir.path(), script.text());
  ASSERT_EQ(r.status, 0) << r.err;
  const auto cut = read_json(dir / "cut.json");
  const uint32_t step = record_index(cut["YYY"][0].get<double>());
  ASSERT_EQ(record_index(cmos_value(read_bytes(dir / "cmos.bin"), 115) / 100000.0), step) << "handed to CMOS";
  const std::vector<uint8_t> before = read_bytes(dir / "hsdata.dat");
  for (int k = 0; k < 6; ++k) ASSERT_EQ(history_field(before, step, k), 0.0f) << "the record was never written";
  ASSERT_GT(history_field(before, 1005, 0), 0.0f) << "written before the disk refused";

  // The return flow held at 50 % marks what the next start writes.
  r = run_kvr(dir.path(), "0 adc 3 1024\n0.5 end\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<uint8_t> after = read_bytes(dir / "hsdata.dat");
  EXPECT_EQ(history_field(after, step, 2), 50.0f);
  for (uint32_t j = 1000; j < step; ++j)
    for (int k = 0; k < 6; ++k) EXPECT_EQ(history_field(after, j, k), history_field(before, j, k)) << j << " " << k;
}

// A cut at speed: the CMOS bytes are flushed at most once a second of wall
// time, the history steps each on their own, so a cut may keep steps
// drilled after the positions it kept (up to a minute of drilling at
// --speed 60). Here the steps of the last 40 s are on the disk and the
// positions are those of 40 s before the cut. The next start stands in the
// newest step, and drilling on rewrites none of the records on the disk.
TEST(PowerCutKeepingOlderPositions, DrillingOnRewritesNoDurableRecord) {
  TempDir dir;
  prepare_drill_site(dir.path(), DrillSite{});
  Script first;
  first.drill(Pace{}, 60).at(20, "dump", "older.json").at(60, "dump", "cut.json").at(60, "end");
  RunResult r = run_kvr(dir.path(), first.text());
  ASSERT_EQ(r.status, 0) << r.err;
  const auto older = read_json(dir / "older.json");
  const auto cut = read_json(dir / "cut.json");
  const uint32_t newest = record_index(cut["YYY"][0].get<double>());
  ASSERT_GE(newest, record_index(older["YYY"][0].get<double>()) + 5) << "steps drilled after the older positions";
  std::vector<uint8_t> cmos = read_bytes(dir / "cmos.bin");
  ASSERT_EQ(cmos.size(), 128u);
  for (auto [address, name] : {std::pair{107, "HHH"}, std::pair{111, "ZTWZ"}, std::pair{115, "JS"}})
    le::put_i32(&cmos[static_cast<size_t>(address)], older[name].get<int32_t>());
  write_bytes(dir / "cmos.bin", cmos);
  const std::vector<uint8_t> records = read_bytes(dir / kHistoryFileName);
  const std::vector<uint8_t> stops = read_bytes(dir / kStopTimeFileName);
  for (uint32_t j = 1001; j <= newest; ++j) ASSERT_GT(history_field(records, j, 0), 0.0f) << "record " << j;

  // A start cut short at once: the hole depth of the newest step is in
  // CMOS already, so a second cut loses it no more.
  r = run_kvr(dir.path(), "0.1 dump start.json\n0.1 end\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto start = read_json(dir / "start.json");
  EXPECT_EQ(record_index(start["YYY"][0].get<double>()), newest) << "the hole depth stands in the newest step";
  EXPECT_EQ(start["ZTWZ"], older["ZTWZ"]) << "the bit where the positions left it";
  EXPECT_EQ(cmos_value(read_bytes(dir / "cmos.bin"), 115), start["JS"].get<int32_t>());

  // Drilling on, from the bit the older positions hold, well past the newest step.
  Script second;
  second.drill(Pace{1.0, 0.5, 10, 200}).at(102, "dump", "on.json").at(102, "end");
  r = run_kvr(dir.path(), second.text());
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_GT(record_index(read_json(dir / "on.json")["YYY"][0].get<double>()), newest + 2);
  const std::vector<uint8_t> records_after = read_bytes(dir / kHistoryFileName);
  const std::vector<uint8_t> stops_after = read_bytes(dir / kStopTimeFileName);
  for (uint32_t j = 1001; j <= newest; ++j) {
    for (int k = 0; k < 6; ++k) EXPECT_EQ(history_field(records_after, j, k), history_field(records, j, k)) << j;
    EXPECT_TRUE(std::equal(stops.begin() + 4 * j, stops.begin() + 4 * j + 4, stops_after.begin() + 4 * j)) << j;
  }
  EXPECT_GT(history_field(records_after, newest + 1, 0), 0.0f) << "the next step drilled is recorded";
}

// A hole depth entered shallower than the history reaches is a correction:
// it holds across a restart (the records past it are the old count's, and
// drilling on writes them anew).
TEST(PowerCutKeepingOlderPositions, AHoleDepthEnteredShallowerHoldsAcrossARestart) {
  TempDir dir;
  prepare_drill_site(dir.path(), DrillSite{});
  Script first;
  first.drill(Pace{}, 30)
      .at(31, "key", "Backspace")
      .at(31.5, "key", "W")
      .at(32, "type", "100.125")
      .at(32.5, "key", "Enter")
      .at(33, "key", "Enter")
      .at(33.5, "key", "U")
      .at(34, "type", "100.25")
      .at(34.5, "key", "Enter")
      .at(35, "key", "Enter")
      .at(35.5, "key", "5")
      .at(37, "dump", "entered.json")
      .at(38, "end");
  RunResult r = run_kvr(dir.path(), first.text());
  ASSERT_EQ(r.status, 0) << r.err;
  const auto entered = read_json(dir / "entered.json");
  ASSERT_EQ(record_index(entered["YYY"][0].get<double>()), 1002u);
  ASSERT_EQ(record_index(entered["YYY"][2].get<double>()), 1001u);
  ASSERT_GT(history_field(read_bytes(dir / kHistoryFileName), 1005, 0), 0.0f) << "records past the entered depth";

  r = run_kvr(dir.path(), "0.5 dump again.json\n1 end\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto again = read_json(dir / "again.json");
  EXPECT_EQ(again["JS"], entered["JS"]);
  EXPECT_EQ(again["ZTWZ"], entered["ZTWZ"]);
}

// Before the first step, inside steps, on the pass of a metre's last
// injection, and late in the run.
INSTANTIATE_TEST_SUITE_P(AtMoments, PowerCut, ::testing::Values(3.37, 27.13, 50.5, 50.51, 88.88, 149.99));

}  // namespace
}  // namespace kvr::test
