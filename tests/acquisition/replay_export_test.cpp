// SPDX-License-Identifier: MIT

// kvr-export --alarms: the rules the instrument ran live, replayed over the
// history it stored, with the working directory's limits or another
// parameter file's.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "settings/parameter_file.h"
#include "support/alarm_world.h"

namespace kvr::test {
namespace {

const std::string kExport = std::string(KVR_PROGRAM_DIR) + "/kvr-export";

struct Row {
  double hole_depth_m = 0;
  std::string event, alarm;
};

std::vector<Row> rows_of(const std::string& csv) {
  std::vector<Row> rows;
  std::stringstream s(csv);
  std::string line;
  std::getline(s, line);
  EXPECT_EQ(line, "hole_depth_m,lag_depth_m,event,alarm,value,limit,unit");
  while (std::getline(s, line)) {
    std::vector<std::string> cells;
    std::stringstream l(line);
    for (std::string cell; std::getline(l, cell, ',');) cells.push_back(cell);
    if (cells.size() != 7) {
      ADD_FAILURE() << "not seven cells: " << line;
      continue;
    }
    rows.push_back({std::stod(cells[0]), cells[2], cells[3]});
  }
  return rows;
}

TEST(ReplayExport, TheHistoryShowsWhereTheAlarmsWouldHaveFired) {
  TempDir dir;
  write_demo(dir.path());
  const RunResult r = run_rig(dir.path(), "120 rig kick\n400 end\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<LogLine> live = read_log(dir.path());
  ASSERT_EQ(live.size(), 1u);
  ASSERT_EQ(live[0].alarm, "kick");

  const RunResult replay = run_program(dir.path(), kExport, {"--alarms"});
  ASSERT_EQ(replay.status, 0) << replay.err;
  EXPECT_TRUE(replay.err.empty()) << replay.err;
  const std::vector<Row> rows = rows_of(replay.out);
  // The demo's history holds shows above its 2.5 % (each raised and
  // cleared), and the kick of this run is at the depth the live one was.
  int gas = 0, kicks = 0;
  for (const Row& row : rows) {
    gas += row.alarm == "gas" && row.event == "raised";
    if (row.alarm == "kick" && row.event == "raised") {
      ++kicks;
      EXPECT_NEAR(row.hole_depth_m, std::stod(live[0].hole_depth), 0.3);
    }
  }
  EXPECT_GT(gas, 5);
  EXPECT_EQ(kicks, 1);

  // Tuned limits from another file: the gas limit above every show.
  State st;
  load_parameters(st, dir.path());
  st.AD[ad::kGasAlarm][ad::kUpper] = 4.0f;
  TempDir other;
  ASSERT_TRUE(save_parameters(st, other.path()));
  const RunResult tuned =
      run_program(dir.path(), kExport, {"--alarms", "--limits", (other / "system.dat").string(), "-o", "tuned.csv"});
  ASSERT_EQ(tuned.status, 0) << tuned.err;
  std::ifstream f(dir / "tuned.csv");
  std::stringstream text;
  text << f.rdbuf();
  const std::vector<Row> tuned_rows = rows_of(text.str());
  ASSERT_EQ(tuned_rows.size(), 1u);
  EXPECT_EQ(tuned_rows[0].alarm, "kick");

  // A limits file that cannot be read is named with the reason, and
  // nothing is replayed; a FIFO is refused at once, never waited on.
  std::filesystem::create_directory(dir / "a-directory");
  ASSERT_EQ(::mkfifo((dir / "a-fifo").c_str(), 0600), 0);
  const struct {
    const char* file;
    const char* reason;
  } kUnreadable[] = {
      {"no-such.dat", "No such file or directory"},
      {"a-directory", "not a regular file"},
      {"a-fifo", "not a regular file"},
  };
  for (const auto& c : kUnreadable) {
    const RunResult refused = run_program(dir.path(), kExport, {"--alarms", "--limits", c.file});
    EXPECT_EQ(refused.status, 1) << c.file;
    EXPECT_NE(refused.err.find(std::string("cannot read the limits from ") + c.file + ": " + c.reason),
              std::string::npos)
        << refused.err;
    EXPECT_TRUE(refused.out.empty()) << c.file;
  }
  // Without --limits and without a parameter file the built-in table is
  // used, and the note says why.
  std::filesystem::rename(dir / "system.dat", dir / "kept.dat");
  const RunResult built_in = run_program(dir.path(), kExport, {"--alarms"});
  EXPECT_EQ(built_in.status, 0) << built_in.err;
  EXPECT_NE(built_in.err.find("system.dat: No such file or directory; the alarms are replayed on the built-in limits"),
            std::string::npos)
      << built_in.err;
  std::filesystem::rename(dir / "kept.dat", dir / "system.dat");
  // The log of the instrument is one of its own files.
  const RunResult over = run_program(dir.path(), kExport, {"--alarms", "-o", "alarms.log"});
  EXPECT_EQ(over.status, 2);
}

}  // namespace
}  // namespace kvr::test
