// SPDX-License-Identifier: MIT

// The fault layer under the platform's file access, in one process: what a
// power cut puts back (the bytes since a file's last flush, the directory
// entries since their directory's flush, permissions only an fsync made
// durable), and the disk faults by file name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <sstream>

#include "platform/file_faults.h"
#include "platform/files.h"
#include "platform/spool_printer.h"
#include "support/run_kvr.h"

namespace kvr::test {
namespace {

std::vector<uint8_t> bytes_of(size_t n, uint8_t v) { return std::vector<uint8_t>(n, v); }

bool write_whole(const std::filesystem::path& file, const std::vector<uint8_t>& bytes, bool flush) {
  File f = File::open(file, File::Open::kUpdate);
  return f.write_at(0, bytes.data(), bytes.size()) && (!flush || f.sync_data());
}

uint64_t inode_of(const std::filesystem::path& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}

bool leftovers(const std::filesystem::path& dir) {
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().rfind(".kvr-power-cut-", 0) == 0) return true;
  return false;
}

// A file of 2000 bytes made durable before tracking begins.
struct Layer : ::testing::Test {
  Layer() {
    use_fault_layer();
    write_bytes(file, durable);
  }
  ~Layer() override {
    stop_tracking_durability();
    set_disk_fault("*", DiskFault::kNone);
  }
  TempDir dir;
  std::filesystem::path file = dir / "f.dat";
  std::vector<uint8_t> durable = bytes_of(2000, 0x11);
};

TEST_F(Layer, AFlushedWriteStaysAndAnUnflushedOneIsDroppedOrTornBySectors) {
  std::set<std::string> outcomes;
  for (uint64_t seed = 0; seed < 256; ++seed) {
    write_bytes(file, durable);
    start_tracking_durability();
    // Three writes, the first flushed; the other two cross sector boundaries.
    ASSERT_TRUE(write_whole(file, bytes_of(100, 0x22), true));
    File f = File::open(file, File::Open::kUpdate);
    ASSERT_TRUE(f.write_at(300, bytes_of(900, 0x33).data(), 900));
    ASSERT_TRUE(f.write_at(1500, bytes_of(1000, 0x44).data(), 1000));
    put_back_what_was_not_durable(seed);
    const std::vector<uint8_t> after = read_bytes(file);
    ASSERT_TRUE(after.size() >= 2000 && after.size() <= 2500) << after.size();
    // The file as the disk held it, after the first unflushed write, after
    // both: every sector of what the cut left is that sector of one of them.
    std::vector<uint8_t> v0 = durable;
    std::fill_n(v0.begin(), 100, 0x22);
    std::vector<uint8_t> v1 = v0;
    std::fill_n(v1.begin() + 300, 900, 0x33);
    std::vector<uint8_t> v2 = v1;
    v2.resize(2500);
    std::fill_n(v2.begin() + 1500, 1000, 0x44);
    const auto at = [](const std::vector<uint8_t>& v, size_t i) { return i < v.size() ? v[i] : uint8_t{0}; };
    for (size_t lo = 0; lo < after.size(); lo += 512) {
      bool is[3] = {true, true, true};
      for (size_t i = lo; i < std::min(after.size(), lo + 512); ++i) {
        is[0] = is[0] && after[i] == at(v0, i);
        is[1] = is[1] && after[i] == at(v1, i);
        is[2] = is[2] && after[i] == at(v2, i);
      }
      ASSERT_TRUE(is[0] || is[1] || is[2]) << "sector " << lo / 512 << ", seed " << seed;
    }
    outcomes.insert(after == v0 ? "dropped" : after == v2 ? "kept" : "torn");
    EXPECT_FALSE(tracking_durability());
  }
  EXPECT_EQ(outcomes, (std::set<std::string>{"dropped", "kept", "torn"}));
}

TEST_F(Layer, AnEmptyingByReplaceIsTakenBackUnlessFlushed) {
  start_tracking_durability();
  {
    File f = File::open(file, File::Open::kReplace);
    ASSERT_TRUE(f.write_at(0, bytes_of(10, 0x55).data(), 10));
  }
  put_back_what_was_not_durable(1);
  EXPECT_EQ(read_bytes(file), durable) << "neither the emptying nor the write were flushed";

  start_tracking_durability();
  {
    File f = File::open(file, File::Open::kReplace);
    ASSERT_TRUE(f.write_at(0, bytes_of(10, 0x55).data(), 10) && f.sync_data());
  }
  put_back_what_was_not_durable(1);
  EXPECT_EQ(read_bytes(file), bytes_of(10, 0x55));
}

// Runs `work` in a child process with the power cut at its `change`-th
// change of a file; true when the cut came (the child ends as at a cut).
bool cut_in_child(uint64_t change, uint64_t seed, const std::function<void()>& work) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The cut's line on stderr goes nowhere.
    const int nowhere = ::open("/dev/null", O_WRONLY);
    ::dup2(nowhere, 2);
    arm_power_cut(change, seed);
    work();
    std::_Exit(3);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A replacement cut at any of its changes leaves the old file or the new
// one, never none or a mix, and the old one comes back as the very same
// file (its identity, by which the step journal names the history files).
TEST_F(Layer, AReplacementCutAtAnyChangeLeavesTheOldFileOrTheNewAndNothingOfTheLayer) {
  const std::vector<uint8_t> next = bytes_of(192, 0x66);
  std::set<std::string> seen;
  uint64_t change = 1;
  for (; change < 20; ++change) {
    bool cut = false;
    for (uint64_t seed = 0; seed < 16; ++seed) {
      write_bytes(file, durable);
      const uint64_t inode = inode_of(file);
      cut = cut_in_child(change, seed, [&] { replace_file_durably(file, next, 0640); });
      if (!cut) break;
      const std::vector<uint8_t> now = read_bytes(file);
      if (now == next) {
        seen.insert("new");
      } else {
        ASSERT_EQ(now, durable) << "change " << change << " seed " << seed;
        EXPECT_EQ(inode_of(file), inode) << "the very file of before";
        seen.insert("old");
      }
      EXPECT_FALSE(leftovers(dir.path()));
      std::filesystem::remove(dir / "f.dat.new");
      if (now != next) continue;
      // The rename was durable; the permissions only if an fsync made them so.
      struct stat info {};
      ASSERT_EQ(::stat(file.c_str(), &info), 0);
      seen.insert((info.st_mode & 0777) == 0640 ? "new, its permissions" : "new, the permissions of its creation");
    }
    if (!cut) break;
  }
  EXPECT_GE(change, 5u) << "create, chmod, write, flush, rename, directory flush";
  EXPECT_TRUE(seen.count("old") && seen.count("new")) << seen.size();
  // A program installed this way must stay runnable: its permissions are
  // made durable with its bytes.
  EXPECT_FALSE(seen.count("new, the permissions of its creation"));
}

// The spool file made anew by the printer: a report flushed at its end is
// there after a cut, whatever became of what was not durable.
TEST_F(Layer, ASpoolFileMadeAnewKeepsItsFlushedReport) {
  const std::filesystem::path spool = dir / "printer.prn";
  std::set<size_t> sizes;
  for (uint64_t seed = 0; seed < 16; ++seed) {
    std::filesystem::remove(spool);
    const bool cut = cut_in_child(1000, seed, [&] {
      std::ostringstream quiet;
      SpoolPrinter printer(spool, quiet);
      for (uint8_t b : {'A', 'B', 'C'}) {
        printer.write_data(b);
        printer.write_control(0x01);  // strobe
        printer.write_control(0x00);
      }
      printer.end_of_job();
      printer.write_data('D');
      printer.write_control(0x01);
      printer.write_control(0x00);
      cut_power_now(seed);
    });
    ASSERT_TRUE(cut);
    ASSERT_TRUE(std::filesystem::exists(spool)) << "seed " << seed;
    const std::vector<uint8_t> b = read_bytes(spool);
    ASSERT_GE(b.size(), 3u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 3), (std::vector<uint8_t>{'A', 'B', 'C'}));
    sizes.insert(b.size());
  }
  EXPECT_TRUE(sizes.count(3)) << "the byte after the report was not flushed";
}

TEST_F(Layer, ARemovalOrACreationTakesEffectOnlyWithItsDirectory) {
  start_tracking_durability();
  ASSERT_TRUE(remove_file(file));
  {
    File created = File::open(dir / "g.dat", File::Open::kCreateNew);
    ASSERT_TRUE(created.write_at(0, bytes_of(4, 1).data(), 4) && created.sync_data());
  }
  put_back_what_was_not_durable(0);  // seed 0 takes back every directory change
  EXPECT_EQ(read_bytes(file), durable);
  EXPECT_FALSE(std::filesystem::exists(dir / "g.dat"));
  EXPECT_FALSE(leftovers(dir.path()));

  start_tracking_durability();
  ASSERT_TRUE(remove_file(file));
  ASSERT_TRUE(sync_parent_directory(file));
  put_back_what_was_not_durable(0);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(leftovers(dir.path()));
}

// What an upgrade gives the new program file beside its bytes — owner and
// group, mode, file capabilities — is durable only by an fsync: a cut
// before one takes all of it back (never a part), and one after leaves it.
TEST_F(Layer, AttributesGivenToANewFileAreTakenBackUnlessAnFsyncMadeThemDurable) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another owner and set capabilities";
  const std::filesystem::path original = dir / "installed", fresh = dir / "fresh";
  write_bytes(original, durable);
  ASSERT_EQ(::chown(original.c_str(), 4242, 4243), 0);
  ASSERT_EQ(::chmod(original.c_str(), 0750), 0);
  // cap_sys_rawio permitted and effective, as setcap writes it (revision 2).
  std::vector<uint8_t> capability(20, 0);
  capability[0] = 0x01;  // effective
  capability[3] = 0x02;  // revision 2
  capability[6] = 0x02;  // bit 17 of the permitted set
  ASSERT_EQ(::setxattr(original.c_str(), "security.capability", capability.data(), capability.size(), 0), 0);
  struct Seen {
    uid_t owner;
    gid_t group;
    mode_t mode;
    bool capability;
    auto operator<=>(const Seen&) const = default;
  };
  const auto seen = [&] {
    struct stat info {};
    EXPECT_EQ(::stat(fresh.c_str(), &info), 0);
    const bool has = ::getxattr(fresh.c_str(), "security.capability", nullptr, 0) > 0;
    return Seen{info.st_uid, info.st_gid, static_cast<mode_t>(info.st_mode & 07777), has};
  };
  const Seen before{0, 0, 0644, false}, given{4242, 4243, 0750, true};
  std::set<Seen> outcomes;
  for (uint64_t seed = 0; seed < 16; ++seed) {
    for (bool flushed : {false, true}) {
      std::filesystem::remove(fresh);
      write_bytes(fresh, durable);
      ASSERT_EQ(::chmod(fresh.c_str(), 0644), 0);
      start_tracking_durability();
      File from = File::open(original, File::Open::kRead), to = File::open(fresh, File::Open::kUpdate);
      std::vector<std::string> lost;
      ASSERT_TRUE(to.take_attributes_of(from, &lost));
      EXPECT_EQ(lost, std::vector<std::string>());
      if (flushed) {
        ASSERT_TRUE(to.sync_all());
      }
      put_back_what_was_not_durable(seed);
      const Seen now = seen();
      if (flushed) {
        EXPECT_EQ(now, given) << "seed " << seed;
      } else {
        EXPECT_TRUE(now == before || now == given) << "seed " << seed << ": a part of the attributes";
        outcomes.insert(now);
      }
    }
  }
  EXPECT_EQ(outcomes.size(), 2u) << "a cut takes them back, or leaves them as they reached the disk";
}

TEST_F(Layer, DiskFaultsByNameAndForEveryFile) {
  const auto write_at = [&](uint64_t offset, size_t n, int* error) {
    File f = File::open(file, File::Open::kUpdate);
    const bool ok = f.is_open() && f.write_at(offset, bytes_of(n, 9).data(), n);
    *error = f.error();
    return ok;
  };
  int error = 0;
  set_disk_fault("*", DiskFault::kFull);
  EXPECT_TRUE(write_at(1990, 10, &error)) << "inside the file a full disk still takes writes";
  EXPECT_FALSE(write_at(1995, 10, &error));
  EXPECT_EQ(error, ENOSPC);
  EXPECT_EQ(read_bytes(file).size(), 2000u) << "what fitted was written, nothing beyond";
  {
    File spool = File::open(dir / "p.prn", File::Open::kAppend);
    EXPECT_EQ(spool.append(bytes_of(3, 1).data(), 3), 0u);
    EXPECT_TRUE(spool.sync_data());
  }
  EXPECT_FALSE(replace_file_durably(file, bytes_of(5, 5)));
  EXPECT_EQ(read_bytes(file).size(), 2000u);
  EXPECT_FALSE(std::filesystem::exists(dir / "f.dat.new"));

  set_disk_fault("f.dat", DiskFault::kReadOnly);
  EXPECT_FALSE(write_at(0, 1, &error));
  EXPECT_EQ(error, EROFS);
  EXPECT_FALSE(remove_file(file));
  EXPECT_TRUE(File::open(file, File::Open::kReadRegular).is_open());
  set_disk_fault("f.dat", DiskFault::kNone);  // its own setting wins over "*": no fault at all
  EXPECT_TRUE(write_at(1999, 10, &error));
  set_disk_fault("*", DiskFault::kNone);
  set_disk_fault("f.dat", DiskFault::kFail);
  EXPECT_FALSE(write_at(0, 1, &error));
  EXPECT_EQ(error, EIO);
  set_disk_fault("*", DiskFault::kNone);
  EXPECT_TRUE(write_at(0, 1, &error));
}

}  // namespace
}  // namespace kvr::test
