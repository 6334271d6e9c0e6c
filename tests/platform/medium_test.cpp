// SPDX-License-Identifier: MIT

// Drive a: and its medium, in-process: what the file calls report for a
// missing, write-protected or full medium and for links and other things
// than regular files on it, and the script command that drives the
// emulated one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "app/script.h"
#include "platform/drive.h"
#include "support/run_kvr.h"

namespace kvr::test {
namespace {

const std::vector<uint8_t> kBytes(100, 0x5A);

TEST(Medium, ADirectoryThatIsThereIsTheMediumAsItIs) {
  TempDir dir;
  Drive a(dir.path());
  Directory medium = a.open_directory();
  File f = medium.open("x.dat", File::Open::kReplace);
  ASSERT_TRUE(f.is_open());
  EXPECT_TRUE(f.write_at(0, kBytes.data(), kBytes.size()));
  EXPECT_TRUE(f.sync_all() && f.close());
  EXPECT_TRUE(medium.sync());
  EXPECT_EQ(read_bytes(dir / "x.dat"), kBytes);
  EXPECT_TRUE(medium.rename("x.dat", "y.dat"));
  EXPECT_EQ(read_bytes(dir / "y.dat"), kBytes);
  EXPECT_TRUE(medium.remove("y.dat"));
  EXPECT_FALSE(std::filesystem::exists(dir / "y.dat"));
}

TEST(Medium, NoMediumAndWriteProtectionAreDeviceErrors) {
  TempDir dir;
  write_bytes(dir / "old.dat", kBytes);
  {
    // Nothing mounted where the drive should be.
    Drive a(dir / "not-mounted");
    Directory d = a.open_directory();
    EXPECT_FALSE(d.is_open());
    EXPECT_TRUE(d.device_error());
    EXPECT_TRUE(d.open("x.dat", File::Open::kReplace).device_error());
  }
  Drive a(dir.path());
  a.set_medium(Drive::Medium::kOut);
  const auto expect_device_error = [](File f) {
    EXPECT_FALSE(f.is_open());
    EXPECT_TRUE(f.device_error());
  };
  Directory out = a.open_directory();
  EXPECT_FALSE(out.is_open());
  EXPECT_TRUE(out.device_error());
  expect_device_error(out.open("old.dat", File::Open::kRead));
  expect_device_error(out.open("x", File::Open::kReplace));
  EXPECT_FALSE(out.remove("old.dat"));
  EXPECT_TRUE(out.device_error());

  a.set_medium(Drive::Medium::kProtected);
  Directory locked = a.open_directory();
  EXPECT_TRUE(locked.is_open());
  EXPECT_TRUE(locked.open("old.dat", File::Open::kRead).is_open()) << "a protected medium still reads";
  for (File::Open how : {File::Open::kReplace, File::Open::kUpdate, File::Open::kCreateNew})
    expect_device_error(locked.open("old.dat", how));
  expect_device_error(locked.create_side_file("old.dat", 0644));
  EXPECT_FALSE(locked.remove("old.dat"));
  EXPECT_TRUE(locked.device_error());
  EXPECT_FALSE(locked.rename("old.dat", "new.dat"));
  EXPECT_EQ(read_bytes(dir / "old.dat"), kBytes);

  // Errors that say nothing about the medium are not device errors.
  Drive b(dir.path());
  File f = b.open_directory().open(std::string(300, 'n'), File::Open::kReplace);  // a name too long
  EXPECT_FALSE(f.is_open());
  EXPECT_FALSE(f.device_error());
}

// What a prepared medium may hold in a file's place: a symbolic link (into
// the working directory, out of the medium, to nothing), a FIFO, a
// directory. None is opened, nothing is created through a link, and each
// counts as a damaged medium.
TEST(Medium, ALinkOrAnythingButARegularFileIsNotOpenedAndIsADeviceError) {
  TempDir dir;
  std::filesystem::create_directory(dir / "a");
  write_bytes(dir / "live.dat", kBytes);
  std::filesystem::create_symlink("../live.dat", dir / "a" / "relative");
  std::filesystem::create_symlink(dir / "live.dat", dir / "a" / "absolute");
  std::filesystem::create_symlink(dir / "made.dat", dir / "a" / "nowhere");
  ASSERT_EQ(::mkfifo((dir / "a" / "fifo").c_str(), 0644), 0);
  std::filesystem::create_directory(dir / "a" / "dir");
  Directory medium = Drive(dir / "a").open_directory();
  for (const char* name : {"relative", "absolute", "nowhere", "fifo", "dir"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(medium.entry(name), Directory::Entry::kOther);
    for (File::Open how : {File::Open::kRead, File::Open::kReadRegular, File::Open::kUpdate, File::Open::kReplace,
                           File::Open::kAppend}) {
      File f = medium.open(name, how);
      EXPECT_FALSE(f.is_open());
      EXPECT_TRUE(f.device_error());
      EXPECT_FALSE(f.missing());
    }
    EXPECT_FALSE(medium.open(name, File::Open::kCreateNew).is_open()) << "the name is taken";
  }
  EXPECT_EQ(read_bytes(dir / "live.dat"), kBytes);
  EXPECT_FALSE(std::filesystem::exists(dir / "made.dat"));
  EXPECT_EQ(medium.entry("missing"), Directory::Entry::kNone);

  // A side file a link stands for is the link's to lose, never the file's
  // it names; a directory cannot be a side file.
  for (const char* name : {"relative", "absolute", "nowhere", "fifo"}) {
    SCOPED_TRACE(name);
    std::filesystem::rename(dir / "a" / name, dir / "a" / "x.new");
    File side = medium.create_side_file("x", 0644);
    ASSERT_TRUE(side.is_open());
    EXPECT_TRUE(side.write_at(0, kBytes.data(), 3) && side.close());
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir / "a" / "x.new")));
    EXPECT_TRUE(medium.install_side_file("x"));
    EXPECT_EQ(read_bytes(dir / "a" / "x").size(), 3u);
  }
  std::filesystem::rename(dir / "a" / "dir", dir / "a" / "x.new");
  File side = medium.create_side_file("x", 0644);
  EXPECT_FALSE(side.is_open());
  EXPECT_TRUE(side.device_error()) << "a directory where the side file goes";
  EXPECT_EQ(read_bytes(dir / "live.dat"), kBytes);
  EXPECT_FALSE(std::filesystem::exists(dir / "made.dat"));
}

TEST(Medium, AFullMediumTakesWhatFitsAndThenReportsNoSpace) {
  TempDir dir;
  write_bytes(dir / "other.dat", std::vector<uint8_t>(30, 1));
  Drive a(dir.path());
  a.set_medium(Drive::Medium::kIn, 150);  // room for 120 bytes beside the other file
  File f = a.open_directory().open("x.dat", File::Open::kReplace);
  ASSERT_TRUE(f.is_open());
  EXPECT_TRUE(f.write_at(0, kBytes.data(), kBytes.size()));
  EXPECT_FALSE(f.write_at(100, kBytes.data(), kBytes.size()));
  EXPECT_TRUE(f.device_error());
  f.close();
  EXPECT_EQ(read_bytes(dir / "x.dat").size(), 120u);
  // Rewriting the same file counts its own old bytes as free.
  File again = a.open_directory().open("x.dat", File::Open::kReplace);
  EXPECT_TRUE(again.write_at(0, std::vector<uint8_t>(120, 2).data(), 120));
  // Its side file counts the file it replaces: room for 0 more bytes.
  File side = a.open_directory().create_side_file("x.dat", 0644);
  EXPECT_FALSE(side.write_at(0, kBytes.data(), 1));
  EXPECT_TRUE(side.device_error());
  a.set_medium(Drive::Medium::kIn);
  File unlimited = a.open_directory().open("x.dat", File::Open::kReplace);
  EXPECT_TRUE(unlimited.write_at(0, std::vector<uint8_t>(4096, 3).data(), 4096));
}

TEST(Medium, TheScriptCommandTakesAStateAndForAMediumInACapacity) {
  struct Case {
    const char* line;
    bool good;
  } cases[] = {
      {"0 floppy in", true},         {"0 floppy out", true},      {"0 floppy protected", true},
      {"1 floppy in 1457664", true}, {"1 floppy in 0", true},     {"1 floppy in -1", false},
      {"1 floppy out 100", false},   {"1 floppy in 1.5k", false}, {"1 floppy sideways", false},
      {"1 floppy", false},
  };
  for (const Case& c : cases) {
    std::vector<ScriptCommand> out;
    std::string error;
    EXPECT_EQ(parse_script_text("s", c.line, out, error), c.good) << c.line << ": " << error;
  }
}

}  // namespace
}  // namespace kvr::test
