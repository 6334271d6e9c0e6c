// SPDX-License-Identifier: MIT

// The world of the scripted alarm runs: the kvr program on the simulated
// rig of a fresh demo set-up (its alarm limits: gas 2.5 %, weight on bit
// 200 kN, returns 80 % and 45 %), headless on the virtual clock, and what
// such a run leaves behind read back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "shared/state.h"
#include "support/drill_site.h"
#include "support/run_kvr.h"

namespace kvr::test {

// The clock's start in every run (run_kvr's default).
constexpr int kStartHour = 9, kStartMinute = 5, kStartSecond = 7;

// A working directory with the demo set-up written by the program itself.
void write_demo(const std::filesystem::path& dir);

// Sets the upper and lower value of each alarm row (ad::kGasAlarm,
// ad::kWeightOnBitAlarm, ad::kReturnMudAlarm), or of one, in the
// directory's "system.dat".
void set_alarm_rows(const std::filesystem::path& dir, const std::array<float, 2>& row);
void set_alarm_row(const std::filesystem::path& dir, int row, const std::array<float, 2>& limits);

// Runs kvr on the rig with the alarms as `alarms` says ("on", "off", or ""
// for none of the option) and the script.
RunResult run_rig(const std::filesystem::path& dir, const std::string& script, const std::string& alarms = "on",
                  const std::vector<std::string>& more = {});

// One line of "alarms.log", split at its commas.
struct LogLine {
  std::string date, time, event, alarm, value, limit, unit, hole_depth, bit_position;
  // Seconds of the run (from the clock's start) at its time of day.
  double run_s() const;
};
// The lines after the header; a test failure when the header is not the
// first line or a line has not nine cells.
std::vector<LogLine> read_log(const std::filesystem::path& dir);

// `dump FILE` lines every `step_s` from `from_s` up to `to_s`, named
// PREFIX-<hundredths>.json; and reading them back by time.
void dumps_every(Script& script, const std::string& prefix, double from_s, double to_s, double step_s);
std::map<long, nlohmann::json> read_dumps(const std::filesystem::path& dir, const std::string& prefix, double from_s,
                                          double to_s, double step_s);

}  // namespace kvr::test
