// SPDX-License-Identifier: MIT

// The software upgrade from outside: an installed program file in the
// working directory (never the built program itself), the upgrade file on
// drive a:, and the medium taken out at chosen moments by the script.
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <fstream>

#include "support/maintenance_rig.h"

namespace kvr::test {
namespace {

const std::vector<uint8_t> kOldProgram = {'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n', 'o', 'l', 'd', '\n'};

// Key '5' (no password is set), then yes to "版本升级" / "请插入升级软盘".
const std::string kStartUpgrade = "1 key 5\n1.5 screenshot insert.png\n2 key Enter\n2.5 screenshot found.png\n";

struct Upgrade : ::testing::Test {
  Upgrade() {
    std::filesystem::create_directories(dir / "a");
    std::filesystem::create_directories(dir / "bin");
    write_bytes(installed(), kOldProgram);
    ::chmod(installed().c_str(), 0750);
  }
  std::filesystem::path installed() const { return dir / "bin" / "kvr"; }
  void put_upgrade(const std::vector<uint8_t>& bytes) { write_bytes(dir / "a" / "kvr.exe", bytes); }
  void run(const std::string& script) {
    RunResult r = run_kvr(dir.path(), script, {"--program", "bin/kvr"});
    EXPECT_EQ(r.status, 0) << r.err;
  }
  // The installed file as it was, and the instrument still running: the
  // beeper key after the upgrade attempt took effect.
  void expect_untouched_and_running() {
    EXPECT_EQ(read_bytes(installed()), kOldProgram);
    EXPECT_EQ(read_json(dir / "d.json")["ZT"].get<int>() & 0x10, 0x10);
    EXPECT_FALSE(std::filesystem::exists(dir / "bin" / "kvr.new"));
  }
  TempDir dir;
};

TEST_F(Upgrade, AProgramOnTheMediumReplacesTheInstalledFileAndRunsAtTheNextStart) {
  // The installed program is named by the settings file this time.
  {
    std::ofstream f(dir / "kvr.conf");
    f << "program = bin/kvr\n";
  }
  ::chmod((dir / "kvr.conf").c_str(), 0600);
  const std::vector<uint8_t> program = kvr_program();
  put_upgrade(program);
  RunResult r = run_kvr(dir.path(), kStartUpgrade +
                                        "3 key Enter\n3.5 screenshot done.png\n4 key Enter\n"
                                        "5 screenshot halted.png\n5 key 4\n6 dump d.json\n7 end\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(shows_ask(dir / "insert.png", "版本升级", "请插入升级软盘"));
  EXPECT_TRUE(shows_ask(dir / "found.png", "找到升级文件", "现在升级吗？"));
  EXPECT_TRUE(shows_ask(dir / "done.png", "升级完成", "请重新开机"));
  EXPECT_EQ(pixels_of(read_png(dir / "halted.png"), kTimeBox), time_box_picture("请重开机"));
  EXPECT_EQ(read_json(dir / "d.json")["ZT"].get<int>() & 0x10, 0) << "halted: keys do nothing";

  EXPECT_EQ(read_whole(installed()), program) << "byte for byte, of exactly its length";
  struct stat info {};
  ASSERT_EQ(::stat(installed().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0750u) << "the installed file keeps its permissions";
  EXPECT_FALSE(std::filesystem::exists(dir / "bin" / "kvr.new"));
  const RunResult next = run_program(dir.path(), installed().string(), {"--version"});
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(next.out.rfind("kvr ", 0), 0u) << next.out;
}

// The file capabilities of a program file, as setcap writes them; empty
// when it has none.
std::vector<uint8_t> capabilities_of(const std::filesystem::path& file) {
  std::vector<uint8_t> value(64);
  const ssize_t n = ::getxattr(file.c_str(), "security.capability", value.data(), value.size());
  value.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return value;
}

// What `setcap` makes of the installed program: the README's advice for
// port access without root.
bool give_port_capability(const std::filesystem::path& file, std::string* why) {
  const RunResult r = run_program(file.parent_path(), "/usr/sbin/setcap", {"cap_sys_rawio+ep", file.string()});
  if (r.status != 0) *why = "setcap cannot give capabilities here: " + r.err;
  return r.status == 0;
}

// Run as root, the upgrade gives the new program file everything the
// installed one had: its owner and group, its mode, its capabilities.
TEST_F(Upgrade, TheNewProgramKeepsTheOwnerModeAndCapabilitiesOfTheInstalledOne) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another owner and set capabilities";
  ASSERT_EQ(::chown(installed().c_str(), 4242, 4243), 0);
  ::chmod(installed().c_str(), 0750);
  std::string why;
  if (!give_port_capability(installed(), &why)) GTEST_SKIP() << why;
  const std::vector<uint8_t> capabilities = capabilities_of(installed());
  ASSERT_FALSE(capabilities.empty());
  put_upgrade(kvr_program());
  const RunResult r = run_kvr(dir.path(), kStartUpgrade + "3 key Enter\n3.5 screenshot done.png\n4 key Enter\n5 end\n",
                              {"--program", "bin/kvr"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(shows_ask(dir / "done.png", "升级完成", "请重新开机"));
  EXPECT_EQ(read_whole(installed()), kvr_program());
  struct stat info {};
  ASSERT_EQ(::stat(installed().c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 4242u);
  EXPECT_EQ(info.st_gid, 4243u);
  EXPECT_EQ(info.st_mode & 07777, 0750u);
  EXPECT_EQ(capabilities_of(installed()), capabilities) << "cap_sys_rawio+ep, as setcap gave it";
  EXPECT_EQ(r.err.find("capabilit"), std::string::npos) << r.err;
}

// Run by an account of its own without privileges (as a rig PC runs it,
// the capabilities given to the file), the upgrade cannot set the file
// capabilities on the new file: it installs the program with its mode and
// says on stderr what was lost and how to give it back.
TEST_F(Upgrade, WithoutThePrivilegeToSetCapabilitiesTheUpgradeSaysSoAndHowToGiveThemBack) {
  if (::geteuid() != 0) GTEST_SKIP() << "the test needs root to prepare the files of another account";
  constexpr uid_t kAccount = 65534;
  std::string why;
  if (!give_port_capability(installed(), &why)) GTEST_SKIP() << why;
  put_upgrade(kvr_program());
  {
    std::ofstream f(dir / "run.txt");
    f << kStartUpgrade << "3 key Enter\n3.5 screenshot done.png\n4 key Enter\n5 end\n";
  }
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
    ASSERT_EQ(::lchown(e.path().c_str(), kAccount, kAccount), 0) << e.path();
  ASSERT_EQ(::chown(dir.path().c_str(), kAccount, kAccount), 0);
  // chown drops the capabilities: give them again to the account's file.
  ASSERT_TRUE(give_port_capability(installed(), &why)) << why;
  ::chmod(installed().c_str(), 0750);
  const RunResult r = run_program(dir.path(), "/usr/bin/setpriv",
                                  {"--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all",
                                   "--bounding-set=-all", KVR_BINARY, "--display", "headless", "--clock", "virtual",
                                   "--board", "sim", "--rig", "none", "--program", "bin/kvr", "--script", "run.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(shows_ask(dir / "done.png", "升级完成", "请重新开机"));
  EXPECT_EQ(read_whole(installed()), kvr_program());
  struct stat info {};
  ASSERT_EQ(::stat(installed().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0750u);
  EXPECT_TRUE(capabilities_of(installed()).empty());
  EXPECT_NE(r.err.find("security.capability"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("CAP_SETFCAP"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("setcap"), std::string::npos) << r.err;
}

TEST_F(Upgrade, AFileThatIsNoProgramForThisMachineIsNoUpgradeFile) {
  std::vector<uint8_t> other_machine = kvr_program();
  other_machine[18] = 40;  // ARM
  other_machine[19] = 0;
  struct Case {
    const char* what;
    std::optional<std::vector<uint8_t>> file;
  } cases[] = {
      {"missing", std::nullopt},
      {"a DOS program", std::vector<uint8_t>{'M', 'Z', 0x90, 0, 3, 0, 0, 0, 4, 0}},
      {"a program for another machine", other_machine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir / "a" / "kvr.exe");
    std::filesystem::remove(dir / "cmos.bin");  // the beeper switch of the previous case
    if (c.file) put_upgrade(*c.file);
    run(kStartUpgrade + "3 key Enter\n4 key 4\n5 dump d.json\n6 end\n");
    EXPECT_TRUE(shows_ask(dir / "found.png", "没找到升级文件", "无法升级！"));
    expect_untouched_and_running();
  }
}

TEST_F(Upgrade, NoMediumAsksToTryAgainAndNoToUpgradeNowKeepsTheHistory) {
  // 0.7 m of history: still in memory after the operator's no, as a backup
  // taken afterwards shows.
  write_history(dir.path());
  write_cmos(dir.path(), 70000);
  put_upgrade(kvr_program());
  run("0 floppy out\n1 key 5\n2 key Enter\n2.5 screenshot retry.png\n2.5 dump retry.json\n3 floppy in\n"
      "3.5 key Enter\n4 screenshot found.png\n4.5 key Esc\n"
      "5 key 7\n5.5 key Enter\n6 key Enter\n6.5 key 4\n7 dump d.json\n8 end\n");
  EXPECT_TRUE(shows_ask(dir / "retry.png", "软盘错误", "再试一次吗？"));
  EXPECT_EQ(read_json(dir / "retry.json")["ERROR"], 1);
  EXPECT_TRUE(shows_ask(dir / "found.png", "找到升级文件", "现在升级吗？"));
  expect_untouched_and_running();
  const std::vector<uint8_t> backup = read_bytes(dir / "a" / "hsdata.dat");
  ASSERT_EQ(backup.size(), 6u * 24);
  EXPECT_EQ(le::get_f32(backup.data() + 5 * 24 + 4), history_value(5, 0));
}

TEST_F(Upgrade, AMediumTakenOutBeforeTheCopyFailsTheUpgradeAndLeavesTheInstalledFile) {
  put_upgrade(kvr_program());
  run(kStartUpgrade + "2.8 floppy out\n3 key Enter\n3.5 screenshot failed.png\n3.5 dump d.json\n4 key Enter\n5 end\n");
  EXPECT_TRUE(shows_ask(dir / "failed.png", "升级失败", "请重新开机"));
  EXPECT_EQ(read_json(dir / "d.json")["ERROR"], 1);
  EXPECT_EQ(read_bytes(installed()), kOldProgram);
}

TEST_F(Upgrade, AnInstalledFileThatCannotBeReplacedIsReportedAndLeftAsItWas) {
  // A directory where the new program would be written beside the old one.
  std::filesystem::create_directory(dir / "bin" / "kvr.new");
  put_upgrade(kvr_program());
  run(kStartUpgrade + "3 key Enter\n3.5 screenshot failed.png\n4 key Enter\n5 end\n");
  EXPECT_TRUE(shows_ask(dir / "failed.png", "升级失败", "请重新开机"));
  EXPECT_EQ(read_bytes(installed()), kOldProgram);
}

}  // namespace
}  // namespace kvr::test
