// The software upgrade from outside: an installed program file in the
// working directory (never the built program itself), the upgrade file on
// drive a:, and the medium taken out at chosen moments by the script.
#include <sys/stat.h>

#include <fstream>

#include "maintenance_rig.h"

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
