// SPDX-License-Identifier: MIT

// A disk that is full or turned read-only (the script's `writes * full`,
// `writes * readonly`) while the rig drills, while the operator saves in
// the editors, during a backup and during an upgrade: the operator is
// told in the instrument's own way, nothing already recorded is lost, and
// recording goes on when the disk takes writes again.
#include <gtest/gtest.h>

#include "app/script.h"
#include "settings/calibration_file.h"
#include "settings/parameter_file.h"
#include "support/drill_site.h"
#include "support/maintenance_rig.h"
#include "support/printed_text.h"

namespace kvr::test {
namespace {

constexpr uint8_t kPrintingOn = 0x08;

// 0.1 m every half second from T 1 to T 10.5: 100 m to 102 m, a drilling
// report due at 101 m (T 5.5).
const Pace kFast{1.0, 0.5, 100, 20};

void expect_every_step_recorded(const std::filesystem::path& dir) {
  const std::vector<uint8_t> hs = read_bytes(dir / "hsdata.dat");
  for (int k = 1; k < kFast.steps; ++k) {
    const uint32_t j = record_index(100.0 + 0.1 * (k + 1));
    EXPECT_GT(history_field(hs, j, 0), 0.0f) << "record " << j;
  }
}

// On a full disk the history files, written in place, take every step; the
// spool file cannot grow: the report due keeps its bytes, the printer then
// reads as not ready ("不能打印!", automatic printing off), and the report
// reaches the file once the disk has room again.
TEST(DiskFault, AFullDiskWhileDrillingKeepsEveryStepAndTheReportDue) {
  TempDir dir;
  DrillSite site;
  site.status |= kPrintingOn;
  prepare_drill_site(dir.path(), site);
  Script script;
  // The report is printed at the main loop's pass at T 6, the printer's
  // state looked at in the next one, a second later.
  script.drill(kFast).at(2, "writes", "* full").at(7.5, "screenshot", "full.png").at(8, "key", "Enter");
  script.at(8.5, "screenshot", "going.png").at(9, "writes", "* ok").at(12, "dump", "d.json").at(12.5, "end");
  const RunResult r = run_kvr(dir.path(), script.text());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("printer.prn: cannot write: No space left on device"), std::string::npos) << r.err;
  EXPECT_TRUE(shows_ask(dir / "full.png", "不能打印!", "打印机故障"));
  const IndexedPng going = read_png(dir / "going.png");
  EXPECT_FALSE(notice_shown(going, 0)) << "the history's writes go on";
  expect_every_step_recorded(dir.path());
  EXPECT_EQ(read_json(dir / "d.json")["ZT"].get<int>() & kPrintingOn, 0);
  const std::vector<std::string> printed = printed_lines(read_bytes(dir / "printer.prn"));
  ASSERT_GE(printed.size(), 3u);
  EXPECT_NE(printed[2].find("井深 101.0米"), std::string::npos) << printed[2];
}

// On a read-only disk the history and CMOS writes are refused: both
// standing notices, every value kept in memory and written once the disk
// takes writes again.
TEST(DiskFault, AReadOnlyDiskWhileDrillingShowsTheNoticesAndLosesNothing) {
  TempDir dir;
  prepare_drill_site(dir.path(), DrillSite{});
  Script script;
  script.drill(kFast).at(2, "writes", "* readonly").at(6, "screenshot", "readonly.png").at(8, "writes", "* ok");
  script.at(12, "screenshot", "writable.png").at(12, "dump", "d.json").at(12.5, "end");
  const RunResult r = run_kvr(dir.path(), script.text());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Read-only file system"), std::string::npos) << r.err;
  const IndexedPng readonly = read_png(dir / "readonly.png"), writable = read_png(dir / "writable.png");
  EXPECT_TRUE(notice_shown(readonly, 0) && notice_shown(readonly, 1));
  EXPECT_FALSE(notice_shown(writable, 0) || notice_shown(writable, 1));
  expect_every_step_recorded(dir.path());
  const nlohmann::json d = read_json(dir / "d.json");
  const std::vector<uint8_t> cmos = read_bytes(dir / "cmos.bin");
  EXPECT_EQ(cmos_value(cmos, 115), d["JS"].get<int32_t>());
  EXPECT_EQ(cmos_value(cmos, 111), d["ZTWZ"].get<int32_t>());
  EXPECT_EQ(cmos_value(cmos, 107), d["HHH"].get<int32_t>());
}

class OnAFaultyDisk : public ::testing::TestWithParam<const char*> {};

// A save the disk refuses is told with "存盘失败" / "修改未存入磁盘" and
// leaves the file as it was; the value stays, and the next save, once the
// disk takes writes, writes it with the rest.
TEST_P(OnAFaultyDisk, ASaveIsToldAndTheNextSaveWritesWhatTheFailedOneHeld) {
  TempDir dir;
  prepare_drill_site(dir.path(), DrillSite{});
  const std::vector<uint8_t> system = read_bytes(dir / "system.dat"), table = read_bytes(dir / "JCBM.dat");
  const std::string fault = GetParam();
  // The range screen: cell A (AD[0][0]) to 7 while the disk refuses, cell B
  // (AD[0][1]) to 3 after; then the calibration screen: entry 1 recorded
  // and saved while the disk refuses, saved again after.
  const RunResult r =
      run_kvr(dir.path(), "1 writes * " + fault +
                              "\n1 key -\n1.5 key A\n1.6 type 7\n1.7 key Enter\n1.8 key Enter\n"
                              "2.2 screenshot range.png\n2.4 key Enter\n"
                              "3 writes * ok\n3.5 key B\n3.6 type 3\n3.7 key Enter\n3.8 key Enter\n4.5 key 4\n"
                              "5 writes * " +
                              fault +
                              "\n5.5 key .\n6 pulses 0 400\n6.5 key B\n6.6 key A\n6.8 key E\n"
                              "7.2 screenshot calibration.png\n7.4 key Enter\n7.6 dump refused.json\n"
                              "8 writes * ok\n8.5 key E\n9 key 4\n9.5 dump d.json\n10 end\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(shows_ask(dir / "range.png", "存盘失败", "修改未存入磁盘"));
  EXPECT_TRUE(shows_ask(dir / "calibration.png", "存盘失败", "修改未存入磁盘"));
  const nlohmann::json refused = read_json(dir / "refused.json");
  EXPECT_EQ(refused["AD"][0][0], 7.0);
  EXPECT_NE(refused["JCBM"][1], 1000) << "the entry recorded is in memory";

  State saved;
  load_parameters(saved, dir.path());
  EXPECT_EQ(saved.AD[0][0], 7.0f);
  EXPECT_EQ(saved.AD[0][1], 3.0f);
  load_JCBM(saved, dir.path());
  EXPECT_EQ(saved.JCBM[1], refused["JCBM"][1].get<int32_t>());
  EXPECT_NE(read_bytes(dir / "system.dat"), system);
  EXPECT_NE(read_bytes(dir / "JCBM.dat"), table);
}

// A backup the medium refuses asks "软盘错误" / "再试一次吗？"; the yes
// after the fault writes the whole backup. The history is untouched.
TEST_P(OnAFaultyDisk, ABackupAsksToTryAgainAndTheRetryWritesItWhole) {
  TempDir dir;
  write_history(dir.path());
  write_cmos(dir.path(), 12345000);  // 123.45 m: 1234 records
  std::filesystem::create_directory(dir / "a");
  const std::vector<uint8_t> history = read_bytes(dir / "hsdata.dat");
  const RunResult r = run_kvr(dir.path(), std::string("0.5 writes * ") + GetParam() +
                                              "\n1 key 7\n2 key Enter\n2.5 screenshot retry.png\n3 writes * ok\n"
                                              "3.5 key Enter\n4 screenshot done.png\n4.5 key Enter\n5 end\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(shows_ask(dir / "retry.png", "软盘错误", "再试一次吗？"));
  EXPECT_TRUE(shows_ask(dir / "done.png", "软盘备份完成", "软驱灯灭5秒后可取  出盘片"));
  EXPECT_EQ(read_bytes(dir / "a" / "hsdata.dat").size(), 1234u * 24);
  EXPECT_EQ(read_bytes(dir / "hsdata.dat"), history);
}

// An upgrade the disk refuses fails ("升级失败") and leaves the installed
// program as it was; the next start runs it, and upgrades.
TEST_P(OnAFaultyDisk, AnUpgradeFailsLeavesTheInstalledProgramAndTheNextStartUpgrades) {
  TempDir dir;
  std::filesystem::create_directories(dir / "a");
  std::filesystem::create_directories(dir / "bin");
  std::filesystem::copy_file("/usr/bin/false", dir / "bin" / "kvr");
  std::filesystem::copy_file("/usr/bin/true", dir / "a" / "kvr.exe");
  const std::vector<uint8_t> old = read_bytes(dir / "bin" / "kvr");
  const std::string upgrade = "1 key 5\n2 key Enter\n3 key Enter\n3.5 screenshot result.png\n4 key Enter\n5 end\n";
  RunResult r =
      run_kvr(dir.path(), std::string("0.5 writes * ") + GetParam() + "\n" + upgrade, {"--program", "bin/kvr"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(shows_ask(dir / "result.png", "升级失败", "请重新开机"));
  EXPECT_EQ(read_bytes(dir / "bin" / "kvr"), old);
  EXPECT_FALSE(std::filesystem::exists(dir / "bin" / "kvr.new"));

  r = run_kvr(dir.path(), upgrade, {"--program", "bin/kvr"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(shows_ask(dir / "result.png", "升级完成", "请重新开机"));
  EXPECT_EQ(run_program(dir.path(), (dir / "bin" / "kvr").string(), {}).status, 0) << "the new program runs";
}

TEST(DiskFaultScript, TakesTheFaultsAndCutsAndRefusesWhatIsNone) {
  const struct {
    const char* line;
    bool good;
  } cases[] = {
      {"0 writes * full", true},
      {"0 writes cmos.bin readonly", true},
      {"1 writes * ok", true},
      {"0 writes a/cmos.bin full", false},
      {"0 writes cmos.bin broken", false},
      {"0 writes * ", false},
      {"0 cut 10 3", true},
      {"2 cut 0 0", true},
      {"0 cut log changes.txt", true},
      {"0 cut -1 3", false},
      {"0 cut 10", false},
      {"0 cut 1.5 2", false},
  };
  for (const auto& c : cases) {
    std::vector<ScriptCommand> out;
    std::string error;
    EXPECT_EQ(parse_script_text("s", c.line, out, error), c.good) << c.line << ": " << error;
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, OnAFaultyDisk, ::testing::Values("full", "readonly"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace kvr::test
