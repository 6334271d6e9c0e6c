// SPDX-License-Identifier: MIT

// The floppy backup from outside: the kvr program run headless with a
// script, a history and CMOS positions prepared in its working directory,
// and drive a: a directory whose medium the script takes out,
// write-protects or limits in size.
#include <fstream>

#include "support/maintenance_rig.h"

namespace kvr::test {
namespace {

const std::string kRetryTitle = "软盘错误", kRetryText = "再试一次吗？";
const std::string kDoneTitle = "软盘备份完成", kDoneText = "软驱灯灭5秒后可取  出盘片";

// Key '7', then yes to "历史数据存软盘" / "存盘否？".
const std::string kStartBackup = "1 key 7\n1.5 screenshot asked.png\n2 key Enter\n";

// Checks a backup file against the test history: n records of depth
// i / 10 and fields 0, 1, 3, 4, 5.
void expect_backup_of(const std::filesystem::path& file, uint32_t n) {
  const std::vector<uint8_t> b = read_bytes(file);
  ASSERT_EQ(b.size(), 24u * n) << file;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* r = b.data() + 24 * i;
    ASSERT_EQ(le::get_f32(r), static_cast<float>(i / 10.0)) << "record " << i;
    int slot = 1;
    for (int k : {0, 1, 3, 4, 5}) ASSERT_EQ(le::get_f32(r + 4 * slot++), history_value(i, k)) << i << "/" << k;
  }
  for (size_t at = 0; at + 4 <= b.size(); at += 4)
    ASSERT_NE(le::get_f32(b.data() + at), kFlowMarker) << "field 2 at byte " << at;
}

// A history down to `depth_units` and an empty drive a: in dir.
void prepare(const std::filesystem::path& dir, int32_t depth_units) {
  write_history(dir);
  write_cmos(dir, depth_units);
  std::filesystem::create_directory(dir / "a");
}

struct Backup : ::testing::Test {
  void prepare(int32_t depth_units) { test::prepare(dir.path(), depth_units); }
  void run(const std::string& script, const std::vector<std::string>& args = {}) {
    RunResult r = run_kvr(dir.path(), script, args);
    EXPECT_EQ(r.status, 0) << r.err;
  }
  TempDir dir;
};

TEST(BackupFile, HoldsTheHistoryDownToTheHoleDepthAndTheDiskMayThenBeTakenOut) {
  struct Case {
    int32_t depth_units;
    uint32_t records;
  } cases[] = {
      {12345000, 1234},  // 123.45 m: 29616 bytes, record 1000 at byte 24000
      {70000, 6},        // 0.7 m is held as 0.699999988: 6 records, not 7
      {5000, 0},         // 0.05 m: an empty file, and still the completion box
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth_units);
    TempDir dir;
    prepare(dir.path(), c.depth_units);
    RunResult r = run_kvr(dir.path(), kStartBackup +
                                          "3 screenshot done.png\n3 dump d.json\n4 key Enter\n"
                                          "5 screenshot after.png\n6 end\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(shows_ask(dir / "asked.png", "历史数据存软盘", "存盘否？"));
    EXPECT_TRUE(shows_ask(dir / "done.png", kDoneTitle, kDoneText));
    EXPECT_FALSE(shows_ask(dir / "after.png", kDoneTitle, kDoneText));
    EXPECT_EQ(read_json(dir / "d.json")["ERROR"], 0);
    expect_backup_of(dir / "a" / "hsdata.dat", c.records);
    if (c.records == 1234) {
      const std::vector<uint8_t> b = read_bytes(dir / "a" / "hsdata.dat");
      EXPECT_EQ(b.size(), 29616u);
      EXPECT_EQ(le::get_f32(b.data() + 24000), 100.0f);
    }
  }
}

TEST_F(Backup, NoMediumAsksToTryAgainAndAMediumInsertedBeforeYesTakesTheBackup) {
  prepare(12345000);
  run("0 floppy out\n" + kStartBackup +
      "3 screenshot retry.png\n3 dump d1.json\n4 floppy in\n5 key Enter\n6 screenshot done.png\n6 dump d2.json\n"
      "7 key Enter\n8 end\n");
  EXPECT_TRUE(shows_ask(dir / "retry.png", kRetryTitle, kRetryText));
  EXPECT_EQ(read_json(dir / "d1.json")["ERROR"], 1);
  EXPECT_TRUE(shows_ask(dir / "done.png", kDoneTitle, kDoneText));
  EXPECT_EQ(read_json(dir / "d2.json")["ERROR"], 0) << "each try starts with ERROR reset";
  expect_backup_of(dir / "a" / "hsdata.dat", 1234);
}

TEST_F(Backup, AWriteProtectedMediumAsksToTryAgainAndKeepsWhatItHolds) {
  prepare(12345000);
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  write_bytes(dir / "a" / "hsdata.dat", old);
  run("0 floppy protected\n" + kStartBackup +
      "3 screenshot retry.png\n3 dump d.json\n4 key Esc\n5 screenshot after.png\n6 end\n");
  EXPECT_TRUE(shows_ask(dir / "retry.png", kRetryTitle, kRetryText));
  EXPECT_EQ(read_json(dir / "d.json")["ERROR"], 1);
  EXPECT_FALSE(shows_ask(dir / "after.png", kDoneTitle, kDoneText)) << "no answer leads to no completion box";
  EXPECT_FALSE(shows_ask(dir / "after.png", kRetryTitle, kRetryText));
  EXPECT_EQ(read_bytes(dir / "a" / "hsdata.dat"), old);
}

TEST_F(Backup, AMediumThatFillsUpMidwayAsksToTryAgainAndLeavesNoPartialFile) {
  // The emulated medium holds 29700 bytes, 100 of them taken by another
  // file: the 29616-byte backup runs out of room after 29600 bytes.
  prepare(12345000);
  write_bytes(dir / "a" / "notes.txt", std::vector<uint8_t>(100, 'n'));
  run("0 floppy in 29700\n" + kStartBackup +
      "3 screenshot retry.png\n3 dump d.json\n3.5 floppy in 29716\n4 key Enter\n5 screenshot done.png\n"
      "6 key Enter\n7 end\n");
  EXPECT_TRUE(shows_ask(dir / "retry.png", kRetryTitle, kRetryText));
  EXPECT_FALSE(shows_ask(dir / "retry.png", kDoneTitle, kDoneText));
  EXPECT_EQ(read_json(dir / "d.json")["ERROR"], 1);
  // Yes with room for exactly the backup: the whole backup is written anew.
  EXPECT_TRUE(shows_ask(dir / "done.png", kDoneTitle, kDoneText));
  expect_backup_of(dir / "a" / "hsdata.dat", 1234);
  EXPECT_EQ(read_bytes(dir / "a" / "notes.txt").size(), 100u);
}

TEST_F(Backup, DeclinedAfterTheMediumFilledUpTheCutOffFileIsNotLeftOnIt) {
  prepare(12345000);
  run("0 floppy in 29615\n" + kStartBackup + "3 screenshot retry.png\n4 key Esc\n5 end\n");
  EXPECT_TRUE(shows_ask(dir / "retry.png", kRetryTitle, kRetryText));
  EXPECT_FALSE(std::filesystem::exists(dir / "a" / "hsdata.dat"));
}

// The new backup is written beside the old one and takes its place only
// when it is whole: a medium without room for both keeps the old backup,
// and the operator is asked to try again.
TEST_F(Backup, AMediumWithoutRoomForTheNewBackupBesideTheOldOneKeepsTheOldOne) {
  prepare(12345000);  // the new backup: 1234 records, 29616 bytes
  std::vector<uint8_t> old(24 * 1000);
  for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<uint8_t>(i * 7);
  write_bytes(dir / "a" / "hsdata.dat", old);
  run("0 floppy in " + std::to_string(old.size() + 29616 - 1) + "\n" + kStartBackup +
      "3 screenshot retry.png\n3 dump d.json\n4 key Esc\n5 end\n");
  EXPECT_TRUE(shows_ask(dir / "retry.png", kRetryTitle, kRetryText));
  EXPECT_EQ(read_json(dir / "d.json")["ERROR"], 1);
  EXPECT_EQ(read_bytes(dir / "a" / "hsdata.dat"), old) << "the old backup is still there";
  EXPECT_FALSE(std::filesystem::exists(dir / "a" / "hsdata.dat.new"));

  // With room for both, the new backup replaces the old one.
  run("0 floppy in " + std::to_string(old.size() + 29616) + "\n" + kStartBackup +
      "3 screenshot done.png\n4 key Enter\n5 end\n");
  EXPECT_TRUE(shows_ask(dir / "done.png", kDoneTitle, kDoneText));
  expect_backup_of(dir / "a" / "hsdata.dat", 1234);
  EXPECT_FALSE(std::filesystem::exists(dir / "a" / "hsdata.dat.new"));
}

// A real full file system: drive a: is a 16 KiB tmpfs mounted in a user
// namespace of its own, so the operating system itself reports the medium
// full. Skipped where the system allows no such namespace.
TEST_F(Backup, ARealFileSystemRunningOutOfSpaceAsksToTryAgain) {
  prepare(12345000);
  const std::string mount = "mount -t tmpfs -o size=16k kvr-medium a";
  RunResult probe =
      run_program(dir.path(), "/usr/bin/unshare", {"--user", "--map-root-user", "--mount", "/bin/sh", "-c", mount});
  if (probe.status != 0) GTEST_SKIP() << "no user namespace with a tmpfs here: " << probe.err;
  {
    std::ofstream f(dir / "run.txt");
    f << kStartBackup << "3 screenshot retry.png\n3 dump d.json\n4 key Esc\n5 end\n";
  }
  RunResult r = run_program(
      dir.path(), "/usr/bin/unshare",
      {"--user", "--map-root-user", "--mount", "/bin/sh", "-c", mount + " && exec \"$0\" \"$@\"", KVR_BINARY,
       "--display", "headless", "--clock", "virtual", "--board", "sim", "--rig", "none", "--script", "run.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(shows_ask(dir / "retry.png", kRetryTitle, kRetryText));
  EXPECT_EQ(read_json(dir / "d.json")["ERROR"], 1);
}

TEST_F(Backup, DriveAComesFromTheSettingsUnlessTheCommandLineNamesIt) {
  prepare(70000);
  std::filesystem::create_directories(dir / "media" / "stick");
  std::filesystem::create_directories(dir / "elsewhere");
  {
    std::ofstream f(dir / "kvr.conf");
    f << "drive_a = media/stick\n";
  }
  std::filesystem::permissions(dir / "kvr.conf",
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const std::string script = kStartBackup + "3 key Enter\n4 end\n";
  run(script);
  expect_backup_of(dir / "media" / "stick" / "hsdata.dat", 6);
  run(script, {"--drive", "a=elsewhere"});
  expect_backup_of(dir / "elsewhere" / "hsdata.dat", 6);
  EXPECT_FALSE(std::filesystem::exists(dir / "a" / "hsdata.dat"));
}

}  // namespace
}  // namespace kvr::test
