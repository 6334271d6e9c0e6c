// SPDX-License-Identifier: MIT

// A working directory prepared as an instrument on a drill floor with no
// rig model behind the board (--rig none): the parameter file, a linear
// drawworks table and the CMOS positions, and a script that lowers the
// hook by injecting encoder pulses at a steady pace. Plus readers for the
// files the instrument leaves behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/png_reader.h"

namespace kvr::test {

// Encoder counts per metre of the linear table JCBM[i] = kCountsPerMetre · i.
constexpr int32_t kCountsPerMetre = 1000;

struct DrillSite {
  double hole_depth_m = 100.0;
  double bit_position_m = 100.0;
  int32_t hook_counts = 20000;          // 20 m on the linear table
  uint8_t status = 0x80 | 0x02 | 0x04;  // CMOS byte 119: mark, hook loaded, pump on
  float bit_bounce_m = 0.3f;            // XXX[xxx::kBitBounce]
  float direction = 1.0f;               // XXX[xxx::kDrawworksDirection]
  float cuttings_interval_m = 0.0f;     // XXX[xxx::kCuttingsInterval]
};

// Writes "system.dat" (XXX[xxx::kDrawworksDirection],
// XXX[xxx::kCuttingsInterval] and XXX[xxx::kBitBounce] as given,
// XXX[xxx::kDrillingInterval] = 1 m, every other parameter 0, the built-in
// ranges), "JCBM.dat" (linear table) and "cmos.bin" (positions at 107, 111,
// 115 and the status byte 119).
void prepare_drill_site(const std::filesystem::path& dir, const DrillSite& site);

// The pace of the scripted drilling: `pulses` pulses into counter 1 (which
// lowers the hook with XXX[xxx::kDrawworksDirection] = 1) every `every_s`
// seconds, the first at `first_s`, `steps` injections in all.
struct Pace {
  double first_s = 1.0;
  double every_s = 0.5;
  int pulses = 10;
  int steps = 300;
  double time_of(int step) const { return first_s + every_s * step; }
};

// An automation script built out of order: lines are kept in time order
// (lines of equal time in the order they were added), as the script
// language requires.
class Script {
 public:
  // "T VERB ARG", T printed to the hundredth.
  Script& at(double t_s, const std::string& verb, const std::string& arg = "");
  // The injections of `pace` that fall before `until_s`.
  Script& drill(const Pace& pace, double until_s = 1e9);
  std::string text() const;

 private:
  struct Line {
    long t_hundredths;
    std::string text;
  };
  std::vector<Line> lines_;
};

// Record j, field k of a history file image; 0 beyond its end.
float history_field(const std::vector<uint8_t>& hsdata, uint32_t record, int field);
// The 32-bit little-endian value at a CMOS address of a cmos.bin image.
int32_t cmos_value(const std::vector<uint8_t>& cmos, int address);

// Whether the screen shows a standing notice in place `slot` (0, 1, 2 from
// the top) of the curve window: the title bar of a message box there.
bool notice_shown(const IndexedPng& screen, int slot);

// The record index of a hole depth as the instrument forms it: the depth
// in metres as a single-precision number, times 10, truncated.
uint32_t record_index(double hole_depth_m);

}  // namespace kvr::test
