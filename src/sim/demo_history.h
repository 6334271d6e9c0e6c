// SPDX-License-Identifier: MIT

// The history of the hole a demo instrument finds already drilled: one
// record per 0.1 m from the surface to the rig's starting depth, with the
// drilling times, gas peaks, returns, lag depths and loads the simulated
// formation gives, and the stop times of the connections. With it the
// curve window has a log to show and the lag depth is placed at once.
#pragma once

#include <filesystem>

#include "sim/rig_model.h"

namespace kvr::sim {

// Writes "hsdata.dat" and "hsstop.dat" (60000 records each, the records
// beyond the starting depth zero). False when either cannot be written.
bool write_demo_history(const std::filesystem::path& dir, const RigConfig& config);

}  // namespace kvr::sim
