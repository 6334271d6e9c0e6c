// SPDX-License-Identifier: MIT

// What really happens on the simulated rig, as one JSON object: the ground
// truth that automation scripts (`truth FILE.json`) set beside the
// instrument's state dump.
#pragma once

#include <string>

#include "sim/rig_model.h"

namespace kvr {

// Keys: time_s, phase (its name), phase_s (time in it), hole_depth_m, bit_depth_m, hook_height_m,
// hook_speed_m_s, hook_load_kN, wob_kN, flow_pct, gas_pct, string_on_hook,
// on_bottom, encoder_count, joints_drilled, drilling_s, pumped_s,
// bottoms_up_m (null while unknown). Numbers with 12 significant digits.
std::string rig_truth_json(const sim::RigTruth& t);

}  // namespace kvr
