// SPDX-License-Identifier: MIT

// The data directory (--workdir, the setting workdir) and how the program
// reads relative paths beside it: those of the command line from where it
// was started, those of the settings file and of the script's commands from
// the data directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/run_kvr.h"

namespace kvr::test {
namespace {

void write_settings(const std::filesystem::path& file, const std::string& text) {
  // The stream is a temporary and closes at the end of this statement, so the text is in the file
  // before its mode is changed and the program reads it.
  std::ofstream(file) << text;
  ::chmod(file.c_str(), 0600);
}

// Each test gets a fresh directory to start the program in, with an empty data directory inside
// it. The script dumps to a relative path, which shows where script paths lead.
struct Workdir : ::testing::Test {
  // The body runs after the members are built, so dir is usable here although it is declared last.
  Workdir() { std::filesystem::create_directory(data()); }
  std::filesystem::path data() const { return dir / "data"; }
  RunResult run(const std::vector<std::string>& args) { return run_kvr(dir.path(), "1 dump d.json\n2 end\n", args); }
  TempDir dir;
};

TEST_F(Workdir, TheDataFilesGoThereAndCommandLinePathsStayTheShells) {
  const RunResult r = run({"--workdir", "data", "--printer", "file:spool.prn"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Both places are checked, as a program that wrote its files twice would pass the first check
  // alone.
  for (const char* f : {"cmos.bin", "hsdata.dat", "hsstop.dat", "hslog.dat"}) {
    EXPECT_TRUE(std::filesystem::exists(data() / f)) << f;
    EXPECT_FALSE(std::filesystem::exists(dir / f)) << f;
  }
  EXPECT_TRUE(std::filesystem::exists(data() / "d.json")) << "the script's files are the data directory's";
  EXPECT_TRUE(std::filesystem::exists(dir / "spool.prn")) << "a printer file of the command line";
  // The option replaces the default spool file, so none may appear under the default name either.
  EXPECT_FALSE(std::filesystem::exists(data() / "printer.prn"));
}

TEST_F(Workdir, TheSettingsFileThereIsReadAndItsPathsAreTheDataDirectorys) {
  // No option names this file: the program has to find kvr.conf by itself once it knows the data
  // directory.
  write_settings(data() / "kvr.conf", "printer = file:from-settings.prn\n");
  const RunResult r = run({"--workdir", "data"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(data() / "from-settings.prn"));
  EXPECT_FALSE(std::filesystem::exists(dir / "from-settings.prn"));
}

TEST_F(Workdir, TheSettingChoosesItWhenTheCommandLineDoesNot) {
  // The path is written in full because a relative workdir in a settings file is refused, as the
  // last test shows.
  write_settings(dir / "site.conf", "workdir = " + data().string() + "\n");
  const RunResult r = run({"--settings", "site.conf"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(data() / "cmos.bin"));
  EXPECT_FALSE(std::filesystem::exists(dir / "cmos.bin"));
}

TEST_F(Workdir, WithoutEitherTheCurrentDirectoryStaysTheDataDirectory) {
  const RunResult r = run({});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "cmos.bin"));
  // The fixture made this directory, so it exists, and a run that is not told of it must leave it
  // empty.
  EXPECT_TRUE(std::filesystem::is_empty(data()));
}

TEST_F(Workdir, ADirectoryThatCannotBeUsedIsABadOption) {
  write_settings(dir / "relative.conf", "workdir = data\n");
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--workdir", "missing"}, "cannot enter the data directory"},
      {{"--workdir", "run.txt"}, "cannot enter the data directory"},
      {{"--settings", "relative.conf"}, "workdir 'data' is not an absolute path"},
      {{"--workdir="}, "--workdir needs a directory"},
  };
  for (const Case& c : cases) {
    const RunResult r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.args[0];
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // A run that gets as far as its data files creates cmos.bin here, as the test before shows, so
    // its absence means the program stopped earlier.
    EXPECT_FALSE(std::filesystem::exists(dir / "cmos.bin")) << "nothing written anywhere";
  }
}

}  // namespace
}  // namespace kvr::test
