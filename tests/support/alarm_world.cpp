// SPDX-License-Identifier: MIT

#include "support/alarm_world.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "settings/parameter_file.h"
#include "shared/state.h"

namespace kvr::test {

// A failed assertion ends only this helper; the calling test goes on.
void write_demo(const std::filesystem::path& dir) {
  const RunResult r = run_program(dir, KVR_BINARY, {"--write-demo-setup"});
  ASSERT_EQ(r.status, 0) << r.err;
}

// Loads all the parameters, changes two and writes everything back, so that the other rows keep
// their values; limits holds the upper one first.
void set_alarm_row(const std::filesystem::path& dir, int row, const std::array<float, 2>& limits) {
  State st;
  load_parameters(st, dir);
  st.AD[static_cast<size_t>(row)][ad::kUpper] = limits[0];
  st.AD[static_cast<size_t>(row)][ad::kLower] = limits[1];
  ASSERT_TRUE(save_parameters(st, dir));
}

void set_alarm_rows(const std::filesystem::path& dir, const std::array<float, 2>& row) {
  for (int r : {ad::kGasAlarm, ad::kWeightOnBitAlarm, ad::kReturnMudAlarm}) set_alarm_row(dir, r, row);
}

RunResult run_rig(const std::filesystem::path& dir, const std::string& script, const std::string& alarms,
                  const std::vector<std::string>& more) {
  std::vector<std::string> args = {"--rig", "drilling"};
  if (!alarms.empty()) args.insert(args.end(), {"--alarms", alarms});
  args.insert(args.end(), more.begin(), more.end());
  return run_kvr(dir, script, args);
}

// Seconds from the start's time of day: a line stamped 1 min 3 s after it gives 63. The date is
// not used, so a time past midnight comes out negative.
double LogLine::run_s() const {
  int h = 0, m = 0, s = 0;
  std::sscanf(time.c_str(), "%d:%d:%d", &h, &m, &s);
  return (h - kStartHour) * 3600.0 + (m - kStartMinute) * 60.0 + (s - kStartSecond);
}

std::vector<LogLine> read_log(const std::filesystem::path& dir) {
  std::ifstream f(dir / "alarms.log");
  std::vector<LogLine> lines;
  std::string line;
  if (!std::getline(f, line)) {
    ADD_FAILURE() << "alarms.log is missing or empty";
    return lines;
  }
  EXPECT_EQ(line, "date,time,event,alarm,value,limit,unit,hole_depth_m,bit_position_m");
  while (std::getline(f, line)) {
    std::vector<std::string> cells;
    std::stringstream s(line);
    for (std::string cell; std::getline(s, cell, ',');) cells.push_back(cell);
    // getline gives no cell after a trailing comma, so a line whose last cell is empty counts
    // eight and is reported and left out.
    if (cells.size() != 9) {
      ADD_FAILURE() << "not nine cells: " << line;
      continue;
    }
    lines.push_back({cells[0], cells[1], cells[2], cells[3], cells[4], cells[5], cells[6], cells[7], cells[8]});
  }
  return lines;
}

// Both ends are included: 1 s to 2 s by 0.1 gives n = 10 and so 11 dumps, the second named with
// 110. Each time is worked out from i, so rounding errors do not add up.
void dumps_every(Script& script, const std::string& prefix, double from_s, double to_s, double step_s) {
  const long n = std::lround((to_s - from_s) / step_s);
  for (long i = 0; i <= n; ++i) {
    const double t = from_s + static_cast<double>(i) * step_s;
    script.at(t, "dump", prefix + "-" + std::to_string(std::lround(t * 100)) + ".json");
  }
}

// Needs the range and step that dumps_every was given, since the file names are worked out from
// them again; the keys are hundredths of a second.
std::map<long, nlohmann::json> read_dumps(const std::filesystem::path& dir, const std::string& prefix, double from_s,
                                          double to_s, double step_s) {
  std::map<long, nlohmann::json> dumps;
  const long n = std::lround((to_s - from_s) / step_s);
  for (long i = 0; i <= n; ++i) {
    const long t = std::lround((from_s + static_cast<double>(i) * step_s) * 100);
    dumps[t] = read_json(dir / (prefix + "-" + std::to_string(t) + ".json"));
  }
  return dumps;
}

}  // namespace kvr::test
