// SPDX-License-Identifier: MIT

// What a prepared medium may hold instead of a backup or an upgrade file —
// symbolic links into the working directory or out of it, a FIFO, a
// directory, a link planted as the side file — and what the instrument
// makes of it: a link or anything else that is not a regular file where
// the backup or the upgrade file stands is the medium error
// ("软盘错误" / "再试一次吗？"), nothing is written through a link, and
// nothing outside the medium (the live history, the files the links point
// at, the installed program) changes. Real links and FIFOs in a real
// directory; the kvr program run headless with a script.
#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <thread>

#include "support/child_process.h"
#include "support/maintenance_rig.h"

namespace kvr::test {
namespace fs = std::filesystem;
namespace {

const std::string kRetryTitle = "软盘错误", kRetryText = "再试一次吗？";
const std::vector<uint8_t> kOutside(1000, 0x77);  // a file outside the medium that a link names
const std::vector<uint8_t> kOldProgram = {'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n', 'o', 'l', 'd', '\n'};

// What is put in the place of a file on the medium.
enum class Planted { kLinkIntoWorkdir, kLinkOutside, kLinkToNowhere, kFifo, kDirectory };

struct Case {
  const char* what;
  Planted planted;
};
const Case kCases[] = {
    {"a relative link to the live history", Planted::kLinkIntoWorkdir},
    {"an absolute link to a file outside the medium", Planted::kLinkOutside},
    {"a link to a file that does not exist yet", Planted::kLinkToNowhere},
    {"a FIFO", Planted::kFifo},
    {"a directory", Planted::kDirectory},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

struct MediumHolds : ::testing::TestWithParam<Case> {
  MediumHolds() {
    write_history(dir.path());
    write_cmos(dir.path(), 12345000);  // 123.45 m: a backup of 1234 records
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "elsewhere");
    write_bytes(dir / "elsewhere" / "outside.dat", kOutside);
    write_bytes(dir / "bin" / "kvr", kOldProgram);
    ::chmod((dir / "bin" / "kvr").c_str(), 0750);
    history = read_bytes(dir / "hsdata.dat");
  }
  // Puts the planted thing at `file` on the medium; `live` is the working
  // directory's file a link into it names.
  void plant(const fs::path& file, const std::string& live) {
    switch (GetParam().planted) {
      case Planted::kLinkIntoWorkdir:
        fs::create_symlink("../" + live, file);
        break;
      case Planted::kLinkOutside:
        fs::create_symlink(dir / "elsewhere" / "outside.dat", file);
        break;
      case Planted::kLinkToNowhere:
        fs::create_symlink(dir / "elsewhere" / "new.dat", file);
        break;
      case Planted::kFifo:
        ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
        break;
      case Planted::kDirectory:
        fs::create_directory(file);
        break;
    }
  }
  // Nothing outside the medium changed, and nothing was made there.
  void expect_nothing_outside_changed() {
    EXPECT_EQ(read_bytes(dir / "hsdata.dat"), history) << "the live history";
    EXPECT_EQ(read_bytes(dir / "elsewhere" / "outside.dat"), kOutside);
    EXPECT_FALSE(fs::exists(dir / "elsewhere" / "new.dat"));
    EXPECT_EQ(read_bytes(dir / "bin" / "kvr"), kOldProgram);
    EXPECT_FALSE(fs::is_symlink(dir / "bin" / "kvr"));
  }
  RunResult run(const std::string& script) {
    RunResult r = run_kvr(dir.path(), script, {"--program", "bin/kvr"}, 30.0);
    EXPECT_EQ(r.status, 0) << r.err;
    return r;
  }
  TempDir dir;
  std::vector<uint8_t> history;
};

TEST_P(MediumHolds, InPlaceOfTheBackupTheMediumErrorAndNothingWrittenThroughIt) {
  SCOPED_TRACE(GetParam().what);
  plant(dir / "a" / "hsdata.dat", "hsdata.dat");
  run("1 key 7\n1.5 key Enter\n2 screenshot retry.png\n2 dump d.json\n2.5 key Esc\n3 key 4\n3.5 dump on.json\n4 end\n");
  EXPECT_TRUE(shows_ask(dir / "retry.png", kRetryTitle, kRetryText));
  EXPECT_EQ(read_json(dir / "d.json")["ERROR"], 1);
  EXPECT_EQ(read_json(dir / "on.json")["ZT"].get<int>() & 0x10, 0x10) << "the instrument runs on";
  expect_nothing_outside_changed();
  EXPECT_FALSE(fs::exists(dir / "a" / "hsdata.dat.new"));
}

TEST_P(MediumHolds, InPlaceOfTheUpgradeFileTheMediumErrorAndTheInstalledProgramStays) {
  SCOPED_TRACE(GetParam().what);
  // What a link names is a whole program for this machine.
  write_bytes(dir / "elsewhere" / "outside.dat", kvr_program());
  write_bytes(dir / "kvr.exe", kvr_program());
  plant(dir / "a" / "kvr.exe", "kvr.exe");
  run("1 key 5\n1.5 key Enter\n2 screenshot retry.png\n2 dump d.json\n2.5 key Esc\n3 key 4\n3.5 dump on.json\n4 end\n");
  EXPECT_TRUE(shows_ask(dir / "retry.png", kRetryTitle, kRetryText));
  EXPECT_EQ(read_json(dir / "d.json")["ERROR"], 1);
  EXPECT_EQ(read_json(dir / "on.json")["ZT"].get<int>() & 0x10, 0x10) << "the instrument runs on";
  EXPECT_EQ(read_bytes(dir / "bin" / "kvr"), kOldProgram);
  EXPECT_FALSE(fs::exists(dir / "bin" / "kvr.new"));
}

// A side file planted beside the backup is a leftover: removed, never
// written through, and the backup goes on as without it; a directory,
// which cannot be removed as a file, is the medium error.
TEST_P(MediumHolds, AsTheBackupsSideFileItIsRemovedNeverWrittenThrough) {
  SCOPED_TRACE(GetParam().what);
  plant(dir / "a" / "hsdata.dat.new", "hsdata.dat");
  run("1 key 7\n1.5 key Enter\n2 screenshot backup.png\n2.5 key Enter\n3 end\n");
  if (GetParam().planted == Planted::kDirectory) {
    EXPECT_TRUE(shows_ask(dir / "backup.png", kRetryTitle, kRetryText));
    EXPECT_FALSE(fs::exists(dir / "a" / "hsdata.dat"));
  } else {
    EXPECT_TRUE(shows_ask(dir / "backup.png", "软盘备份完成", "软驱灯灭5秒后可取  出盘片"));
    EXPECT_EQ(read_bytes(dir / "a" / "hsdata.dat").size(), 1234u * 24);
    EXPECT_FALSE(fs::is_symlink(dir / "a" / "hsdata.dat"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "a" / "hsdata.dat.new")));
  }
  expect_nothing_outside_changed();
}

INSTANTIATE_TEST_SUITE_P(Medium, MediumHolds, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string name;
  for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
});

// A link planted as the side file beside the installed program: one left
// before the start is removed by start-up, with the other side files a cut
// may leave; one planted while the operator is asked "现在升级吗？" is
// removed by the upgrade, which then writes the new program as a file of
// its own. What the links name stays as it was.
TEST(ProgramSideFile, APlantedLinkIsRemovedAndWhatItNamesStays) {
  TempDir dir;
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "bin");
  fs::create_directories(dir / "elsewhere");
  write_bytes(dir / "bin" / "kvr", kOldProgram);
  write_bytes(dir / "elsewhere" / "outside.dat", kOutside);
  write_bytes(dir / "a" / "kvr.exe", kvr_program());
  const fs::path side = dir / "bin" / "kvr.new";
  fs::create_symlink(dir / "elsewhere" / "outside.dat", side);
  // The virtual clock at the wall's pace, so that the link can be planted
  // between the question and the answer.
  ChildProcess kvr(dir.path(), KVR_BINARY,
                   kvr_arguments(dir.path(),
                                 "1 key 5\n1.5 key Enter\n2 screenshot found.png\n5 key Enter\n"
                                 "5.5 screenshot done.png\n6 end\n",
                                 {"--program", "bin/kvr", "--speed", "1"}),
                   "kvr");
  for (int i = 0; i < 400 && !fs::exists(dir / "found.png"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(dir / "found.png")) << kvr.err();
  EXPECT_FALSE(fs::exists(fs::symlink_status(side))) << "start-up removed the leftover";
  fs::create_symlink(dir / "elsewhere" / "outside.dat", side);
  ASSERT_EQ(kvr.wait(30.0), 0) << kvr.err();
  EXPECT_TRUE(shows_ask(dir / "found.png", "找到升级文件", "现在升级吗？"));
  EXPECT_TRUE(shows_ask(dir / "done.png", "升级完成", "请重新开机"));
  EXPECT_EQ(read_whole(dir / "bin" / "kvr"), kvr_program());
  EXPECT_FALSE(fs::is_symlink(dir / "bin" / "kvr"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(side)));
  EXPECT_EQ(read_bytes(dir / "elsewhere" / "outside.dat"), kOutside);
}

}  // namespace
}  // namespace kvr::test
