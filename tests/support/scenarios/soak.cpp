// SPDX-License-Identifier: MIT

#include "support/scenarios/soak.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <thread>

#include "printing/printer_stream.h"
#include "settings/cmos_store.h"
#include "shared/le_bytes.h"
#include "support/child_process.h"
#include "support/printed_text.h"
#include "support/scenarios/watched_run.h"
#include "ui/fonts.h"

namespace kvr::test {
namespace {

constexpr double kFirstLook_s = 600;  // the program started and drilling
constexpr double kLookEvery_s = 3600;
constexpr int kFewestLooks = 12;
constexpr int kRecordsPerInterval = 10;  // the demo's drilling-time interval: 1 m
// The hook's drilling stroke on the demo rig: from about 11 m down to 1.2 m.
constexpr double kStrokeBottom_m = 1.0, kStrokeTop_m = 12.0;

// VmRSS of a running process in kB; 0 when it cannot be read (it ended).
long resident_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

float field(const std::vector<uint8_t>& hs, uint32_t record, int k) {
  const size_t at = size_t{record} * 24 + static_cast<size_t>(k) * 4;
  return at + 4 <= hs.size() ? le::get_f32(&hs[at]) : 0.0f;
}

std::string look_name(const char* what, size_t i) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%05zu.json", what, i);
  return name;
}

}  // namespace

SoakFigures soak(const std::filesystem::path& dir, double hours) {
  SoakFigures f;
  f.hours = hours;
  const RunResult setup = run_program(dir, KVR_BINARY, {"--write-demo-setup"});
  if (setup.status != 0) {
    f.err = setup.err;
    return f;
  }
  const std::vector<uint8_t> cmos = read_bytes(dir / "cmos.bin");
  f.first_record = static_cast<uint32_t>(le::get_i32(&cmos[cmos_map::kJS]) / 10000);

  // Automatic printing on (key 3) at once; a look (state dump and the
  // rig's truth at the same pass) at ten minutes, every hour and at the
  // end, then the power is cut.
  const double end_s = hours * 3600;
  const double every_s = std::min(kLookEvery_s, end_s / kFewestLooks);
  std::vector<double> times = {std::min(kFirstLook_s, every_s / 2)};
  for (double t = every_s; t < end_s - 1e-9; t += every_s) times.push_back(std::round(t * 100) / 100);
  times.push_back(end_s);
  std::string script = "1 key 3\n";
  char line[96];
  for (size_t i = 0; i < times.size(); ++i) {
    std::snprintf(line, sizeof line, "%.2f dump %s\n%.2f truth %s\n", times[i], look_name("look", i).c_str(), times[i],
                  look_name("rig", i).c_str());
    script += line;
  }
  std::snprintf(line, sizeof line, "%.2f end\n", end_s);
  script += line;

  const auto started = std::chrono::steady_clock::now();
  const double timeout_s = 120 + end_s / 500;  // the machine runs the rig some 10 000 times as fast as real time
  {
    ChildProcess kvr(dir, KVR_BINARY, kvr_arguments(dir, script, {"--rig", "drilling"}), "kvr");
    size_t next_look = 0;
    while (kvr.running()) {
      const long rss = resident_kb(kvr.pid());
      if (rss > 0 && next_look < times.size() && std::filesystem::exists(dir / look_name("look", next_look))) {
        f.rss_at_looks.emplace_back(times[next_look] / 3600, rss);
        if (next_look++ == 0) f.rss_start_kb = rss;
      }
      if (rss > 0 && f.rss_start_kb > 0) {
        f.rss_peak_kb = std::max(f.rss_peak_kb, rss);
        f.rss_end_kb = rss;
      }
      if (std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() > timeout_s) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    f.status = kvr.wait(1);
    f.err = kvr.err();
  }
  f.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (f.status != 0) return f;

  // The hole depth beside the rig's at every look.
  std::vector<Moment> moments;
  for (size_t i = 0; i < times.size(); ++i)
    moments.push_back({times[i], read_json(dir / look_name("look", i)), read_json(dir / look_name("rig", i))});
  const auto& JCBM = moments.back().inst["JCBM"];
  for (double h = kStrokeBottom_m; h <= kStrokeTop_m; h += 1.0) f.pulse_m = std::max(f.pulse_m, pulse_m(JCBM, h));
  f.drift_beyond_m = -1e9;
  double drift_m = 0;
  for (const Moment& m : moments) {
    drift_m = m.inst["JS"].get<double>() / 1e5 - m.rig["hole_depth_m"].get<double>();
    const double allowed = 2 * pulse_m(JCBM, m.rig["hook_height_m"].get<double>()) +
                           0.05 * std::fabs(m.rig["hook_speed_m_s"].get<double>()) + 1e-5 +
                           m.rig["joints_drilled"].get<int>() * f.pulse_m;
    f.worst_drift_m = std::max(f.worst_drift_m, std::fabs(drift_m));
    f.drift_beyond_m = std::max(f.drift_beyond_m, std::fabs(drift_m) - allowed);
    ++f.looks;
  }
  const auto& rig_end = moments.back().rig;
  f.drilled_m = rig_end["hole_depth_m"].get<double>() - f.first_record / 10.0;  // the rig starts at the start depth
  f.connections = rig_end["joints_drilled"].get<int>();
  if (f.connections > 0) f.drift_per_joint_m = drift_m / f.connections;
  f.rig_last_record = static_cast<uint32_t>(std::floor(rig_end["hole_depth_m"].get<double>() * 10 + 1e-9));

  // A record for every 0.1 m drilled, and none beyond.
  const std::vector<uint8_t> hs = read_bytes(dir / "hsdata.dat");
  f.last_record = static_cast<uint32_t>(moments.back().inst["JS"].get<int64_t>() / 10000);
  for (uint32_t j = f.first_record + 1; j <= f.last_record; ++j) {
    ++f.records;
    f.records_written += field(hs, j, 0) > 0.0f;
  }
  for (uint32_t j = f.last_record + 1; j < f.last_record + 1000; ++j)
    for (int k = 0; k < 6; ++k) f.records_beyond += field(hs, j, k) != 0.0f;

  // One drilling report for every metre drilled, each with its own hole
  // depth and the drilling time of its ten records, in order.
  const std::vector<uint8_t> prn = read_bytes(dir / "printer.prn");
  f.reports_due = f.last_record / kRecordsPerInterval - f.first_record / kRecordsPerInterval;
  const auto reports = drilling_reports(prn);
  f.reports_printed = static_cast<long>(reports.size());
  const std::regex interval_line(R"(1米钻时 *([0-9.]+)分 井深 *([0-9.]+)米)");
  for (size_t i = 0; i < reports.size(); ++i) {
    const auto text = printed_lines(reports[i]);
    std::smatch m;
    if (text.size() < 3 || !std::regex_match(text[2], m, interval_line)) continue;
    const uint32_t boundary =
        (f.first_record / kRecordsPerInterval + 1 + static_cast<uint32_t>(i)) * kRecordsPerInterval;
    double minutes = 0;
    for (uint32_t j = boundary - kRecordsPerInterval + 1; j <= boundary; ++j) minutes += field(hs, j, 0);
    const bool depth_right = std::fabs(std::stod(m[2]) - boundary / 10.0) < 1e-6;
    const bool time_right = std::fabs(std::stod(m[1]) - minutes) <= 0.0051;
    f.reports_right += depth_right && time_right;
  }
  ui::Fonts fonts;
  fonts.load_hzk16(std::string(KVR_BUILD_DATA_DIR) + "/HZK16J");
  const PrintedStream printed = read_printer_stream(prn, fonts, [](const PrintedPage&) {});
  f.pages = printed.pages;
  f.cut = printed.cut;
  return f;
}

}  // namespace kvr::test
