// SPDX-License-Identifier: MIT

// The soak: the kvr program drilling on the simulated rig for hours or days
// of virtual time, as fast as the machine runs it, with automatic printing
// on, watched from outside: its resident memory read while it runs, its
// hole depth set beside the rig's ground truth every hour (every twelfth
// of a shorter run), and at the end
// its history and printed reports checked against what was drilled.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kvr::test {

struct SoakFigures {
  int status = -1;  // of the kvr program
  std::string err;  // what it said on stderr
  double hours = 0;
  double wall_s = 0;
  double drilled_m = 0;  // by the rig
  int connections = 0;
  // Resident memory once the first look is written (the program started
  // and drilling), the highest after that, and the last reading.
  long rss_start_kb = 0, rss_peak_kb = 0, rss_end_kb = 0;
  // The resident set as each look was written: (hours, kB).
  std::vector<std::pair<double, long>> rss_at_looks;
  // Hole depth (JS) against the rig's at every look, in metres: the
  // largest difference, the difference at the end for each joint drilled,
  // and the largest difference beyond what the instrument's way of
  // measuring allows (≤ 0 when every look is within it). The drawworks
  // table holds whole pulses, so each joint, measured through it from the
  // top of the stroke to the bottom, may be off by up to a pulse of hook
  // travel; beyond that a look allows two pulses, 0.05 s of hook motion
  // and the 0.01 mm of the depth's unit.
  long looks = 0;
  double worst_drift_m = 0, drift_per_joint_m = 0, drift_beyond_m = 0;
  double pulse_m = 0;  // the largest hook travel of a pulse over the stroke
  // Records of the 0.1 m steps drilled (from the start depth to the
  // instrument's last), those of them written, and records written beyond
  // the last; the record of the rig's final depth.
  uint32_t first_record = 0, last_record = 0, rig_last_record = 0;
  long records = 0, records_written = 0, records_beyond = 0;
  // Drilling reports: those the drilled depth calls for (one a metre, the
  // demo's drilling-time interval), those printed, those with the hole
  // depth and drilling time of their own metre in order, and the pages
  // the printer stream reader makes of printer.prn (`cut` where it ends
  // inside a sequence).
  long reports_due = 0, reports_printed = 0, reports_right = 0;
  size_t pages = 0;
  std::string cut;
};

// Runs the soak in `dir` (a fresh demo set-up is written there) for
// `hours` of virtual time.
SoakFigures soak(const std::filesystem::path& dir, double hours);

}  // namespace kvr::test
