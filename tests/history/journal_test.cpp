// SPDX-License-Identifier: MIT

// The step journal and the history files' one-flush write path under power
// cuts. A cut is played as the worst the disk may do: every write to
// "hsdata.dat" and "hsstop.dat" since their last flush is lost (the files
// are put back in place, same files, as they were at that flush), while
// the journal holds what its own flushes put there. Every step whose write
// returned must come back, whole, at the next start.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "history/history_files.h"
#include "history/step_journal.h"
#include "platform/file_faults.h"
#include "platform/files.h"
#include "shared/le_bytes.h"
#include "support/history/history_rig.h"
#include "support/run_kvr.h"

namespace kvr::test {
namespace {

namespace fs = std::filesystem;

StepEntry step(uint32_t j) {
  StepEntry e;
  e.index = j;
  e.record = encode_record(sample_record(j));
  le::put_f32(e.stop.data(), sample_stop_time(j));
  return e;
}

// Step j as the two files hold it; a zero step where they end.
StepEntry step_in_files(const std::vector<uint8_t>& records, const std::vector<uint8_t>& stops, uint32_t j) {
  StepEntry e;
  e.index = j;
  for (size_t i = 0; i < kRecordBytes && j * kRecordBytes + i < records.size(); ++i)
    e.record[i] = records[j * kRecordBytes + i];
  for (size_t i = 0; i < kStopTimeBytes && j * kStopTimeBytes + i < stops.size(); ++i)
    e.stop[i] = stops[j * kStopTimeBytes + i];
  return e;
}

// What the disk holds at one moment of a run.
struct DiskImage {
  std::vector<uint8_t> records, stops, journal;
};

struct Dir {
  TempDir dir;
  fs::path records() const { return dir / kHistoryFileName; }
  fs::path stops() const { return dir / kStopTimeFileName; }
  fs::path journal() const { return dir / kStepJournalFileName; }
  // Puts the files back in place (the same files, as a cut leaves them).
  void put_back(const DiskImage& image) const {
    write_bytes(records(), image.records);
    write_bytes(stops(), image.stops);
    write_bytes(journal(), image.journal);
  }
};

// Offset of the journal slot that holds step j (slots of 64 bytes, the
// record index at +4), or 0 when none does.
size_t slot_of(const std::vector<uint8_t>& journal, uint32_t j) {
  for (size_t at = StepJournal::kSlotBytes; at + StepJournal::kSlotBytes <= journal.size();
       at += StepJournal::kSlotBytes)
    if (le::get_u32(&journal[at]) != 0 && le::get_u32(&journal[at + 4]) == j) return at;
  return 0;
}

TEST(StepJournal, StepsComeBackInTheOrderWrittenAndTornSlotsAreLeftOut) {
  Dir d;
  const HistoryFileIdentities files{{1, 2}, {3, 4}};
  StepJournal journal(d.journal());
  ASSERT_TRUE(journal.reset(files));
  EXPECT_EQ(read_bytes(d.journal()).size(), StepJournal::kBytes);
  // More steps than slots: the oldest slots are used again.
  for (uint32_t j = 1; j <= 100; ++j) {
    const StepEntry e = step(j);
    ASSERT_TRUE(journal.append({&e, 1}));
  }
  StepJournal::Found found = StepJournal(d.journal()).read();
  EXPECT_TRUE(found.present);
  EXPECT_FALSE(found.damaged);
  EXPECT_EQ(found.files, files);
  ASSERT_EQ(found.entries.size(), StepJournal::kEntries);
  for (uint32_t i = 0; i < StepJournal::kEntries; ++i) EXPECT_EQ(found.entries[i], step(100 - 62 + i)) << i;

  // A journal read back goes on after its newest step.
  StepJournal again(d.journal());
  again.read();
  const StepEntry e = step(7);  // an index written before, now newer
  ASSERT_TRUE(again.append({&e, 1}));
  found = StepJournal(d.journal()).read();
  EXPECT_EQ(found.entries.back(), step(7));
  EXPECT_EQ(found.entries.front(), step(100 - 61));

  // A slot half written when the power went is no step.
  std::vector<uint8_t> bytes = read_bytes(d.journal());
  bytes[slot_of(bytes, 50) + 12] ^= 0x40;
  write_bytes(d.journal(), bytes);
  found = StepJournal(d.journal()).read();
  EXPECT_EQ(found.entries.size(), StepJournal::kEntries - 1);
  for (const StepEntry& s : found.entries) EXPECT_NE(s.index, 50u);

  // A damaged header, or a file too short for one: nothing is taken.
  bytes[9] ^= 1;
  write_bytes(d.journal(), bytes);
  found = StepJournal(d.journal()).read();
  EXPECT_TRUE(found.damaged);
  EXPECT_TRUE(found.entries.empty());
  write_bytes(d.journal(), {'K', 'V', 'R', 'J'});
  EXPECT_TRUE(StepJournal(d.journal()).read().damaged);
  fs::remove(d.journal());
  EXPECT_FALSE(StepJournal(d.journal()).read().present);
}

// A cut after any step of a run that crosses several checkpoints, and a cut
// that tears the journal slot of the step in flight.
TEST(HistoryFilesPowerCut, EveryCompletedStepSurvivesTheLossOfAllUnflushedWrites) {
  Dir d;
  write_bytes(d.records(), {});
  write_bytes(d.stops(), {});
  std::vector<DiskImage> after;  // after[n]: the disk after step n returned, at its worst
  {
    HistoryFiles files(d.dir.path());
    EXPECT_TRUE(files.recover().empty());
    DiskImage flushed{read_bytes(d.records()), read_bytes(d.stops()), {}};
    after.push_back({flushed.records, flushed.stops, read_bytes(d.journal())});
    int checkpoints = 0;
    for (uint32_t n = 1; n <= 2 * StepJournal::kEntries + 10; ++n) {
      ASSERT_TRUE(files.write(step(n))) << n;
      if (files.journaled() == 0) {
        // Both history files were flushed with this step.
        ++checkpoints;
        flushed = {read_bytes(d.records()), read_bytes(d.stops()), {}};
      }
      after.push_back({flushed.records, flushed.stops, read_bytes(d.journal())});
    }
    EXPECT_EQ(checkpoints, 2) << "a checkpoint every " << StepJournal::kEntries << " steps";
  }

  for (uint32_t n = 1; n < after.size(); ++n) {
    d.put_back(after[n]);
    HistoryFiles files(d.dir.path());
    const std::vector<StepEntry> recovered = files.recover();
    ASSERT_TRUE(files.retry()) << "cut after step " << n;
    const std::vector<uint8_t> records = read_bytes(d.records()), stops = read_bytes(d.stops());
    for (uint32_t j = 1; j <= n; ++j) ASSERT_EQ(step_in_files(records, stops, j), step(j)) << "cut after " << n;
    for (const StepEntry& e : recovered) EXPECT_LE(e.index, n);

    // The same cut one step later, with that step's journal slot torn:
    // what had returned is there, and the step in flight is whole or absent.
    if (n + 1 >= after.size() || slot_of(after[n + 1].journal, n + 1) == 0) continue;
    DiskImage torn = after[n + 1];
    torn.journal[slot_of(torn.journal, n + 1) + 20] ^= 0x01;
    d.put_back(torn);
    HistoryFiles again(d.dir.path());
    again.recover();
    ASSERT_TRUE(again.retry());
    const std::vector<uint8_t> r2 = read_bytes(d.records()), s2 = read_bytes(d.stops());
    for (uint32_t j = 1; j <= n; ++j) ASSERT_EQ(step_in_files(r2, s2, j), step(j)) << "torn after " << n;
    const StepEntry in_flight = step_in_files(r2, s2, n + 1);
    StepEntry absent;
    absent.index = n + 1;
    EXPECT_TRUE(in_flight == step(n + 1) || in_flight == absent) << n + 1;
  }
}

// Whatever the checkpoints, the journal ends with the newest step written:
// what a start after a cut takes as the step the hole had reached, however
// old the positions it kept. A step written again shallower (a hole depth
// entered by hand) is then the newest. The start keeps the journal, so a
// second start knows it too.
TEST(HistoryFilesPowerCut, TheJournalEndsWithTheNewestStepWritten) {
  Dir d;
  write_bytes(d.records(), {});
  write_bytes(d.stops(), {});
  {
    HistoryFiles files(d.dir.path());
    files.recover();
    EXPECT_FALSE(files.newest_step());
    for (uint32_t j = 1001; j <= 1200; ++j) {
      ASSERT_TRUE(files.write(step(j)));
      const StepJournal::Found found = StepJournal(d.journal()).read();
      ASSERT_FALSE(found.entries.empty()) << j;
      ASSERT_EQ(found.entries.back().index, j) << "after " << j - 1000 << " steps";
    }
    ASSERT_TRUE(files.write(step(1150)));
  }
  for (int start = 1; start <= 2; ++start) {
    HistoryFiles files(d.dir.path());
    files.recover();
    EXPECT_EQ(files.newest_step(), 1150u) << "start " << start;
    ASSERT_TRUE(files.retry());
  }
}

// A journal speaks of two particular files. Once they are replaced (a
// cleared history is two new files), its steps are never written into the
// new ones.
TEST(HistoryFilesPowerCut, AJournalOfFilesSinceReplacedIsLeftOut) {
  Dir d;
  write_bytes(d.records(), {});
  write_bytes(d.stops(), {});
  {
    HistoryFiles files(d.dir.path());
    files.recover();
    for (uint32_t n = 1; n <= 5; ++n) ASSERT_TRUE(files.write(step(n)));
    ASSERT_GT(files.journaled(), 0u);
  }
  const std::vector<uint8_t> zeros(10 * kRecordBytes, 0), stop_zeros(10 * kStopTimeBytes, 0);
  ASSERT_TRUE(replace_file_durably(d.records(), zeros));
  ASSERT_TRUE(replace_file_durably(d.stops(), stop_zeros));
  HistoryFiles files(d.dir.path());
  EXPECT_TRUE(files.recover().empty());
  EXPECT_TRUE(files.retry());
  EXPECT_EQ(read_bytes(d.records()), zeros);
  EXPECT_EQ(read_bytes(d.stops()), stop_zeros);
  // The journal now serves the new files.
  ASSERT_TRUE(files.write(step(3)));
  EXPECT_EQ(files.journaled(), 1u);
}

// A journal the disk refuses costs no step: each one is flushed in both
// history files instead, with one line on stderr and no failure, and the
// journal is taken up again once it can be written.
TEST(HistoryFilesPowerCut, ARefusedJournalFallsBackToFlushingBothFiles) {
  Dir d;
  write_bytes(d.records(), {});
  write_bytes(d.stops(), {});
  HistoryFiles files(d.dir.path());
  files.recover();
  ASSERT_TRUE(files.write(step(1)));
  EXPECT_EQ(files.journaled(), 1u);
  use_fault_layer();
  refuse_writes(kStepJournalFileName, true);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(files.write(step(2)));
  EXPECT_TRUE(files.write(step(3)));
  refuse_writes(kStepJournalFileName, false);
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_NE(told.find(kStepJournalFileName), std::string::npos) << told;
  EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
  EXPECT_EQ(files.journaled(), 0u);
  EXPECT_EQ(files.pending(), 0u);
  EXPECT_TRUE(files.write(step(4)));  // flushed in both files, and the journal started afresh
  EXPECT_TRUE(files.write(step(5)));
  EXPECT_EQ(files.journaled(), 1u);
  const std::vector<uint8_t> records = read_bytes(d.records()), stops = read_bytes(d.stops());
  for (uint32_t j = 1; j <= 5; ++j) EXPECT_EQ(step_in_files(records, stops, j), step(j)) << j;
}

// After a refused write the files' unflushed writes are in doubt: the next
// success writes every step since the last checkpoint again and flushes
// both files.
TEST(HistoryFilesPowerCut, AfterARefusedWriteTheNextSuccessIsACheckpoint) {
  Dir d;
  write_bytes(d.records(), {});
  write_bytes(d.stops(), {});
  HistoryFiles files(d.dir.path());
  files.recover();
  for (uint32_t n = 1; n <= 5; ++n) ASSERT_TRUE(files.write(step(n)));
  use_fault_layer();
  refuse_writes(kHistoryFileName, true);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(files.write(step(6)));
  EXPECT_EQ(files.failed_file(), d.records());
  EXPECT_EQ(files.pending(), 1u);
  refuse_writes(kHistoryFileName, false);
  // The disk dropped what it had not flushed.
  write_bytes(d.records(), {});
  EXPECT_TRUE(files.retry());
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(files.journaled(), 0u);
  const std::vector<uint8_t> records = read_bytes(d.records()), stops = read_bytes(d.stops());
  for (uint32_t j = 1; j <= 6; ++j) EXPECT_EQ(step_in_files(records, stops, j), step(j)) << j;
}

// The store: a restart after a cut that lost the history files' unflushed
// writes loads every completed record from the journal, into memory and
// back into the files.
TEST(HistoryFilesPowerCut, TheNextLoadHasEveryCompletedRecord) {
  HistoryRig rig;
  ASSERT_EQ(rig.store.loaddisk(1), 1);
  const std::vector<uint8_t> records = read_bytes(rig.history_file()), stops = read_bytes(rig.stop_file());
  for (uint32_t j = 1000; j < 1020; ++j) {
    rig.set_record(sample_record(j), sample_stop_time(j));
    rig.store.savedata(static_cast<uint16_t>(j));
  }
  ASSERT_EQ(rig.store.pending_writes(), 0u);
  write_bytes(rig.history_file(), records);
  write_bytes(rig.stop_file(), stops);

  State st;
  st.JS = 10200000;  // 102 m: records 0 … 1019
  HistoryStore again(st, rig.kit, rig.dir.path());
  ASSERT_EQ(again.loaddisk(1), 1);
  EXPECT_EQ(again.pending_writes(), 0u);
  EXPECT_FALSE(again.write_trouble().failing());
  const std::vector<uint8_t> data = read_bytes(rig.history_file()), times = read_bytes(rig.stop_file());
  for (uint32_t j = 1000; j < 1020; ++j) {
    float v = 0, stop = 0;
    again.loaddata(3, static_cast<uint16_t>(j), &v);
    again.load_added_time(static_cast<uint16_t>(j), &stop);
    EXPECT_EQ(v, sample_record(j)[3]) << j;
    EXPECT_EQ(stop, sample_stop_time(j)) << j;
    EXPECT_EQ(step_in_files(data, times, j), step(j)) << j;
  }
}

}  // namespace
}  // namespace kvr::test
