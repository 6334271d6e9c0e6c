// SPDX-License-Identifier: MIT

// Record writes that the disk refuses are kept and written later, in one
// failure episode told on stderr; records whose savedata returned survive
// the process being killed at any moment.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "shared/le_bytes.h"
#include "support/history/history_rig.h"

namespace kvr::test {
namespace {

namespace fs = std::filesystem;

// Each test lets a HistoryRig create its files with loaddisk, feeds values in through set_record
// and savedata, then checks the store's trouble state and the raw bytes on disk. Refusals are
// staged by swapping a file for a directory. The kill test instead forks a child that inherits the
// loaded store and reports through a pipe what it has saved. The helper here decodes record j from
// offset j * kRecordBytes without a bounds check, so the data must reach the end of that record;
// most callers assert the file size first.
std::array<float, kRecordFields> file_record(const std::vector<uint8_t>& data, uint32_t j) {
  std::array<float, kRecordFields> r{};
  for (int k = 0; k < kRecordFields; ++k) r[k] = le::get_f32(&data[j * kRecordBytes + 4 * k]);
  return r;
}

// Puts a directory where the history file was (a failure that root sees
// too); restore() puts the file back.
struct BrokenHistoryFile {
  fs::path file, kept;
  // The file must already exist, or the rename throws, so the tests call loaddisk before building
  // this. The rename comes first because it frees the name for the directory.
  explicit BrokenHistoryFile(const fs::path& f) : file(f), kept(f.string() + ".kept") {
    fs::rename(file, kept);
    fs::create_directory(file);
  }
  // The directory has to go first, since a file cannot be renamed over it. No destructor does
  // this, so a test must call it before expecting writes to succeed.
  void restore() {
    fs::remove(file);
    fs::rename(kept, file);
  }
};

TEST(HistoryDurability, RefusedWritesAreKeptAndWrittenLater) {
  HistoryRig rig;
  ASSERT_EQ(rig.store.loaddisk(1), 1);
  BrokenHistoryFile broken(rig.history_file());
  const WriteTrouble& trouble = rig.store.write_trouble();

  rig.set_record(sample_record(100), sample_stop_time(100));
  testing::internal::CaptureStderr();
  rig.store.savedata(100);
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_NE(told.find(rig.history_file().string()), std::string::npos) << told;
  EXPECT_NE(told.find("Is a directory"), std::string::npos) << told;
  EXPECT_TRUE(trouble.failing());
  EXPECT_EQ(rig.store.pending_writes(), 1u);
  float v = 0;
  // The index was saved while the disk refused it, so this value can come only from the store's
  // memory.
  rig.store.loaddata(1, 100, &v);
  EXPECT_EQ(v, sample_record(100)[1]) << "memory has the record all the same";

  rig.set_record(sample_record(101), sample_stop_time(101));
  rig.store.savedata(101);
  rig.set_record(sample_record(5000), sample_stop_time(5000));
  // Two records are now waiting, 100 and 101, not three: the second save of 100 took the place of
  // the first.
  rig.store.savedata(100);  // a newer value for the same index replaces the kept one
  EXPECT_EQ(rig.store.pending_writes(), 2u);
  EXPECT_FALSE(rig.store.retry_pending());
  // set_record was not called again, so index 103 gets the values of sample 5000 too, which the
  // file check below relies on.
  rig.store.savedata(103);
  EXPECT_EQ(trouble.episodes(), 1) << "one episode, not one per record";
  EXPECT_EQ(rig.questions, 0) << "nothing waits for the operator";

  broken.restore();
  rig.set_record(sample_record(102), sample_stop_time(102));
  // One successful save also writes the kept records 100, 101 and 103, with no call to
  // retry_pending in between.
  rig.store.savedata(102);
  EXPECT_EQ(rig.store.pending_writes(), 0u);
  EXPECT_FALSE(trouble.failing());
  EXPECT_TRUE(rig.store.retry_pending());

  std::vector<uint8_t> data = read_bytes(rig.history_file());
  // 60000 records of 24 bytes. This must hold before file_record indexes into the data.
  ASSERT_EQ(data.size(), 1440000u);
  EXPECT_EQ(file_record(data, 100), sample_record(5000));
  EXPECT_EQ(file_record(data, 101), sample_record(101));
  EXPECT_EQ(file_record(data, 102), sample_record(102));
  EXPECT_EQ(file_record(data, 103), sample_record(5000));
  std::vector<uint8_t> stops = read_bytes(rig.stop_file());
  EXPECT_EQ(le::get_f32(&stops[4 * 100]), sample_stop_time(5000));
}

TEST(HistoryDurability, RetryWritesTheKeptRecordsAndANewFailureIsANewEpisode) {
  HistoryRig rig;
  ASSERT_EQ(rig.store.loaddisk(1), 1);
  const WriteTrouble& trouble = rig.store.write_trouble();
  BrokenHistoryFile broken(rig.history_file());
  rig.set_record(sample_record(7), sample_stop_time(7));
  rig.store.savedata(7);
  // A refused retry belongs to the episode that savedata opened, so the count further down reaches
  // 2 and not more.
  EXPECT_FALSE(rig.store.retry_pending());
  EXPECT_TRUE(trouble.failing());

  broken.restore();
  // Here the retry alone writes the kept record; no new savedata is needed to set it off.
  EXPECT_TRUE(rig.store.retry_pending());
  EXPECT_FALSE(trouble.failing());
  EXPECT_EQ(rig.store.pending_writes(), 0u);
  EXPECT_EQ(file_record(read_bytes(rig.history_file()), 7), sample_record(7));
  EXPECT_TRUE(rig.store.retry_pending()) << "nothing left: nothing to do";

  BrokenHistoryFile again(rig.history_file());
  rig.store.savedata(8);
  EXPECT_FALSE(rig.store.retry_pending());
  EXPECT_EQ(trouble.episodes(), 2);
  again.restore();
  EXPECT_TRUE(rig.store.retry_pending());
  EXPECT_FALSE(trouble.failing());
  EXPECT_EQ(trouble.episodes(), 2);
}

TEST(HistoryDurability, AFailingStopTimeFileIsAFailureToo) {
  HistoryRig rig;
  ASSERT_EQ(rig.store.loaddisk(1), 1);
  BrokenHistoryFile broken(rig.stop_file());
  // Only the stop-time file is broken, yet the whole step counts as one pending write.
  rig.store.savedata(9);
  EXPECT_TRUE(rig.store.write_trouble().failing());
  EXPECT_EQ(rig.store.pending_writes(), 1u);
  broken.restore();
  EXPECT_TRUE(rig.store.retry_pending());
  EXPECT_FALSE(rig.store.write_trouble().failing());
}

TEST(HistoryDurability, AFileRemovedWhileRunningIsCreatedAgainByTheNextRecord) {
  HistoryRig rig;
  ASSERT_EQ(rig.store.loaddisk(1), 1);
  fs::remove(rig.history_file());
  rig.set_record(sample_record(20), sample_stop_time(20));
  rig.store.savedata(20);
  EXPECT_EQ(rig.store.pending_writes(), 0u);
  std::vector<uint8_t> data = read_bytes(rig.history_file());
  // The new file ends with the record just written, 21 * 24 = 504 bytes, and is not filled up to
  // the size loaddisk creates.
  ASSERT_EQ(data.size(), 21 * kRecordBytes);
  EXPECT_EQ(file_record(data, 20), sample_record(20));
}

// A child writes records as fast as it can and reports each index once its
// savedata has returned; it is killed at a random moment. Every reported
// record must be in both files, and no record may be torn.
TEST(HistoryDurability, RecordsSurviveAKillAtAnyMoment) {
  HistoryRig rig;
  ASSERT_EQ(rig.store.loaddisk(1), 1);
  // The fixed seed repeats the same delays on each run, but scheduling still decides where in a
  // write the kill lands.
  std::mt19937 rng(20240315);
  uint32_t next = 1;
  std::vector<uint32_t> acknowledged;
  for (int round = 0; round < 12; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const uint32_t first = next;
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      // A round uses up at most 2001 indexes, so twelve rounds stay below 24100: every index fits
      // uint16_t and the files keep their created size.
      for (uint32_t j = first; j < first + 2000; ++j) {
        rig.set_record(sample_record(j), sample_stop_time(j));
        rig.store.savedata(static_cast<uint16_t>(j));
        // The index goes out only after savedata has returned, so whatever the parent reads is a
        // promise the files must keep.
        if (write(fds[1], &j, sizeof j) != sizeof j) break;
      }
      // Leaves at once, so the child does not run on into the parent's checks or the test runner's
      // exit handlers.
      _exit(0);
    }
    // The parent must drop its own write end, or the read loop below would never see end of file
    // once the child is dead.
    close(fds[1]);
    usleep(std::uniform_int_distribution<useconds_t>(0, 30000)(rng));
    kill(pid, SIGKILL);
    int status = 0;
    // Once the child is reaped nothing writes to the files any more, and the reports it sent are
    // still waiting in the pipe.
    waitpid(pid, &status, 0);
    uint32_t j = 0;
    while (read(fds[0], &j, sizeof j) == sizeof j) {
      acknowledged.push_back(j);
      next = j + 1;
    }
    close(fds[0]);
    next += 1;  // the record that may have been in flight is left alone
  }
  // With a delay near zero a round may report nothing; if all did, the loops below would check
  // nothing and pass.
  ASSERT_FALSE(acknowledged.empty());

  std::vector<uint8_t> data = read_bytes(rig.history_file());
  std::vector<uint8_t> stops = read_bytes(rig.stop_file());
  ASSERT_EQ(data.size(), 1440000u);
  for (uint32_t j : acknowledged) {
    ASSERT_EQ(file_record(data, j), sample_record(j)) << "record " << j;
    ASSERT_EQ(le::get_f32(&stops[4 * j]), sample_stop_time(j)) << "stop time " << j;
  }
  // This range also takes in the skipped indexes, which may hold a whole record or none, but never
  // a mixture.
  for (uint32_t j = 1; j < next; ++j) {
    const std::array<float, kRecordFields> r = file_record(data, j), empty{};
    EXPECT_TRUE(r == sample_record(j) || r == empty) << "torn record " << j;
  }
}

}  // namespace
}  // namespace kvr::test
