// SPDX-License-Identifier: MIT

// Bad paths handed to the kvr program, and files that are not what their
// names promise: each gives one line on stderr naming the file and the
// problem and a defined outcome, never an abort or a hang.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/run_kvr.h"

namespace kvr::test {
namespace {

int lines_of(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

TEST(HostilePaths, UnreachableSettingsFileEndsWithStatusTwo) {
  TempDir dir;
  const std::string long_name(300, 'a');
  std::vector<std::filesystem::path> paths = {dir / long_name, dir / long_name / "kvr.conf"};
  if (::geteuid() != 0) {
    // A directory the user may not search (root searches every directory).
    std::filesystem::create_directory(dir / "locked");
    { std::ofstream(dir / "locked" / "kvr.conf") << "master_code = 482913\n"; }
    ::chmod((dir / "locked").c_str(), 0);
    paths.push_back(dir / "locked" / "kvr.conf");
  }
  for (const auto& p : paths) {
    RunResult r = run_kvr(dir.path(), "1 end\n", {"--settings", p.string()}, 30);
    EXPECT_EQ(r.status, 2) << p << "\n" << r.err;
    EXPECT_EQ(lines_of(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("settings file " + p.string()), std::string::npos) << r.err;
  }
  ::chmod((dir / "locked").c_str(), 0700);
}

// A script that is no file of text is refused at once with the reason: a
// device that never ends, a FIFO nobody writes (read, it would hold the
// start up for ever), a file that is not there, and one beyond 16 MiB.
TEST(HostilePaths, AScriptThatIsNoFileOfTextIsRefusedWithStatusTwo) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo.txt").c_str(), 0644), 0);
  { std::ofstream(dir / "huge.txt") << std::string((16u << 20) + 1, '#'); }
  const struct {
    std::string script;
    std::string reason;
  } cases[] = {
      {"/dev/zero", "not a regular file (a device)"},
      {(dir / "fifo.txt").string(), "not a regular file (a FIFO)"},
      {(dir / "missing.txt").string(), "No such file or directory"},
      {(dir / "huge.txt").string(), "too large for a script (over 16 MiB)"},
  };
  for (const auto& c : cases) {
    RunResult r = run_program(dir.path(), KVR_BINARY, {"--display", "headless", "--script", c.script}, 30);
    EXPECT_EQ(r.status, 2) << c.script << "\n" << r.err;
    EXPECT_EQ(lines_of(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(c.script + ": "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  }
}

class FifoInPlaceOf : public ::testing::TestWithParam<const char*> {};

TEST_P(FifoInPlaceOf, DataFileIsTakenAsUnusableAndStartUpGoesOn) {
  TempDir dir;
  const std::string name = GetParam();
  ASSERT_EQ(::mkfifo((dir / name).c_str(), 0644), 0);
  RunResult r = run_kvr(dir.path(), "1 dump d.json\n1.5 end\n", {}, 20);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "d.json"));
  EXPECT_EQ(lines_of(r.err), 1) << r.err;
  EXPECT_NE(r.err.find(name + ": not a regular file (a FIFO)"), std::string::npos) << r.err;
  // Nothing was put in its place.
  EXPECT_TRUE(std::filesystem::is_fifo(dir / name));
}

INSTANTIATE_TEST_SUITE_P(DataFiles, FifoInPlaceOf,
                         ::testing::Values("hsdata.dat", "hsstop.dat", "hslog.dat", "system.dat", "JCBM.dat",
                                           "grelwin.plt"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string n = info.param;
                           return n.substr(0, n.find('.'));
                         });

TEST(HostilePaths, ShortFontInTheWorkingDirectoryGivesWayToTheNextOne) {
  TempDir dir;
  write_bytes(dir / "HZK16J", std::vector<uint8_t>(100, 0xFF));
  RunResult r = run_kvr(dir.path(), "1 dump d.json\n1.5 end\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "d.json"));
  EXPECT_EQ(lines_of(r.err), 1) << r.err;
  EXPECT_NE(r.err.find("HZK16J"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("100 bytes"), std::string::npos) << r.err;
}

TEST(HostilePaths, DanglingLinkAsTheCmosFileIsNamedForWhatItIs) {
  TempDir dir;
  std::filesystem::create_symlink("gone/cmos.bin", dir / "cmos.bin");
  RunResult r = run_kvr(dir.path(), "1 end\n");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(lines_of(r.err), 1) << r.err;
  EXPECT_NE(r.err.find("cmos.bin"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("symbolic link to gone/cmos.bin, which does not exist"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "gone"));
}

TEST(HostilePaths, WindowWithoutADisplayAdvisesHeadlessOnce) {
  TempDir dir;
  RunResult r = run_program(dir.path(), "/usr/bin/env",
                            {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER", KVR_BINARY, "--display",
                             "sdl", "--clock", "virtual", "--rig", "none"},
                            30);
  EXPECT_EQ(r.status, 1) << r.err;
  const size_t first = r.err.find("--display headless");
  EXPECT_NE(first, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("--display headless", first + 1), std::string::npos) << r.err;
}

}  // namespace
}  // namespace kvr::test
