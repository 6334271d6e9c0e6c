// SPDX-License-Identifier: MIT

// Runs of the kvr program on the simulated rig, watched from outside: a
// state dump and the rig's ground truth (`truth`) at the same poll pass,
// at a steady pace, then `end`. And the comparison of the two, with the
// tolerances the instrument's way of measuring allows.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/run_kvr.h"

namespace kvr::test {

struct Moment {
  double t_s = 0;       // program time of the look
  nlohmann::json inst;  // the state dump
  nlohmann::json rig;   // the rig's truth
};

struct WatchedRun {
  RunResult result;
  std::vector<Moment> moments;
};

// Runs kvr --rig drilling in dir for `seconds` of virtual time, looking at
// 0.5 s and then every `every_s`, and ends it there with `end` (a power
// cut). The look files are read and removed.
WatchedRun watch(const std::filesystem::path& dir, double seconds, double every_s);

// The largest differences between instrument and rig over a run.
struct Agreement {
  double hole_m = 0;       // |YYY[yyy::kHoleDepth] − true hole depth|
  double hole_excess = 0;  // the same, beyond its tolerance (≤ 0 when within)
  double bit_m = 0;        // |YYY[yyy::kBitPosition] − true bit depth|
  double bit_excess = 0;
  double hook_m = 0;  // |YYY[yyy::kHookHeight] − true hook height|
  double hook_excess = 0;
  long lamp_mismatches = 0;  // hook-loaded and pump lamps against a settled rig
  long compared = 0;
};

// Positions at every moment. The instrument's positions at a look come
// from encoder pulses a few passes old (the counter driver hands on the
// middle one of its last three readings, and the positions of a cycle use
// the hook counter of the cycle before), and each hook height is known to a
// pulse: the tolerance is two pulses of travel plus 0.05 s of hook motion
// plus 0.1 mm for single precision at these depths.
Agreement positions_agree(const std::vector<Moment>& moments);

// The lag depth against the true bottoms-up depth, from the first look at
// which the returns come from below `from_m` (drilled in these runs).
struct LagAgreement {
  double worst_m = 0;
  double mean_m = 0;
  long compared = 0;
};
LagAgreement lag_agrees(const std::vector<Moment>& moments, double from_m);

// Metres of hook travel per encoder pulse at hook height hook_m on the
// drawworks table JCBM (as a state dump shows it).
double pulse_m(const nlohmann::json& JCBM, double hook_m);

// The history file of a working directory.
std::vector<uint8_t> history(const std::filesystem::path& dir);

}  // namespace kvr::test
