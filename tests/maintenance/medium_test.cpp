// Drive a: and its medium, in-process: what the file calls report for a
// missing, write-protected or full medium, and the script command that
// drives the emulated one.
#include <gtest/gtest.h>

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
  File f = a.open("x.dat", File::Open::kReplace);
  ASSERT_TRUE(f.is_open());
  EXPECT_TRUE(f.write_at(0, kBytes.data(), kBytes.size()));
  EXPECT_TRUE(f.sync_all() && f.close());
  EXPECT_TRUE(a.open_directory().sync_all());
  EXPECT_EQ(read_bytes(dir / "x.dat"), kBytes);
  EXPECT_TRUE(a.remove("x.dat"));
  EXPECT_FALSE(std::filesystem::exists(dir / "x.dat"));
}

TEST(Medium, NoMediumAndWriteProtectionAreDeviceErrors) {
  TempDir dir;
  write_bytes(dir / "old.dat", kBytes);
  {
    // Nothing mounted where the drive should be.
    Drive a(dir / "not-mounted");
    File d = a.open_directory();
    EXPECT_FALSE(d.is_open());
    EXPECT_TRUE(d.device_error());
    EXPECT_TRUE(a.open("x.dat", File::Open::kReplace).device_error());
  }
  Drive a(dir.path());
  a.set_medium(Drive::Medium::kOut);
  const auto expect_device_error = [](File f) {
    EXPECT_FALSE(f.is_open());
    EXPECT_TRUE(f.device_error());
  };
  expect_device_error(a.open_directory());
  expect_device_error(a.open("old.dat", File::Open::kRead));
  expect_device_error(a.open("x", File::Open::kReplace));
  EXPECT_FALSE(a.remove("old.dat"));

  a.set_medium(Drive::Medium::kProtected);
  EXPECT_TRUE(a.open_directory().is_open());
  EXPECT_TRUE(a.open("old.dat", File::Open::kRead).is_open()) << "a protected medium still reads";
  for (File::Open how : {File::Open::kReplace, File::Open::kUpdate, File::Open::kCreateNew})
    expect_device_error(a.open("old.dat", how));
  EXPECT_FALSE(a.remove("old.dat"));
  EXPECT_EQ(read_bytes(dir / "old.dat"), kBytes);

  // Errors that say nothing about the medium are not device errors.
  std::filesystem::create_directory(dir / "sub");
  Drive b(dir.path());
  File f = b.open("sub", File::Open::kReplace);  // a directory in the way
  EXPECT_FALSE(f.is_open());
  EXPECT_FALSE(f.device_error());
}

TEST(Medium, AFullMediumTakesWhatFitsAndThenReportsNoSpace) {
  TempDir dir;
  write_bytes(dir / "other.dat", std::vector<uint8_t>(30, 1));
  Drive a(dir.path());
  a.set_medium(Drive::Medium::kIn, 150);  // room for 120 bytes beside the other file
  File f = a.open("x.dat", File::Open::kReplace);
  ASSERT_TRUE(f.is_open());
  EXPECT_TRUE(f.write_at(0, kBytes.data(), kBytes.size()));
  EXPECT_FALSE(f.write_at(100, kBytes.data(), kBytes.size()));
  EXPECT_TRUE(f.device_error());
  f.close();
  EXPECT_EQ(read_bytes(dir / "x.dat").size(), 120u);
  // Rewriting the same file counts its own old bytes as free.
  File again = a.open("x.dat", File::Open::kReplace);
  EXPECT_TRUE(again.write_at(0, std::vector<uint8_t>(120, 2).data(), 120));
  a.set_medium(Drive::Medium::kIn);
  File unlimited = a.open("x.dat", File::Open::kReplace);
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
