// SPDX-License-Identifier: MIT

// --write-demo-setup: the working directory prepared as an instrument on
// the simulated rig.
#pragma once

#include <string>

#include "sim/rig_model.h"

namespace kvr {

// Writes parameters and calibration for the rig's drawworks, the history of
// the hole drilled so far, the CMOS positions and status of a rig drilling
// on bottom, and the rig's own state to go on from, then says so on stdout.
// Refuses a directory that already holds instrument files. Returns an
// empty string on success, else one line.
std::string prepare_demo_workdir(const sim::RigConfig& config);

}  // namespace kvr
