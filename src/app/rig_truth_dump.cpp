// SPDX-License-Identifier: MIT

#include "app/rig_truth_dump.h"

#include <cmath>
#include <cstdio>

namespace kvr {
namespace {

// Names the phase for the JSON, in the words automation scripts compare with. The switch has no
// default, so a compiler that checks enum switches can point out a phase added without a name
// here.
const char* phase_name(sim::RigPhase p) {
  switch (p) {
    case sim::RigPhase::kDrilling:
      return "drilling";
    case sim::RigPhase::kPickUp:
      return "pick_up";
    case sim::RigPhase::kCirculate:
      return "circulate";
    case sim::RigPhase::kPumpsOff:
      return "pumps_off";
    case sim::RigPhase::kLowerToSlips:
      return "lower_to_slips";
    case sim::RigPhase::kInSlips:
      return "in_slips";
    case sim::RigPhase::kHoistEmpty:
      return "hoist_empty";
    case sim::RigPhase::kMakeUp:
      return "make_up";
    case sim::RigPhase::kPickUpString:
      return "pick_up_string";
    case sim::RigPhase::kPumpsOn:
      return "pumps_on";
    case sim::RigPhase::kRunToBottom:
      return "run_to_bottom";
  }
  // Reached only by a value outside the cases above; the JSON stays well formed.
  return "unknown";
}

}  // namespace

std::string rig_truth_json(const sim::RigTruth& t) {
  std::string j = "{";
  // JSON has no NaN or infinity, so a number that is not finite becomes null.
  auto num = [&](const char* k, double v) {
    char buf[48];
    if (std::isfinite(v))
      std::snprintf(buf, sizeof buf, "%.12g", v);
    else
      std::snprintf(buf, sizeof buf, "null");
    // Only before the first member is j just "{" (size 1), so only that one goes without a comma.
    j += (j.size() > 1 ? ",\"" : "\"") + std::string(k) + "\":" + buf;
  };
  // Puts v in unquoted and unescaped, so the caller passes finished JSON. The comma is
  // unconditional: a num() member has to come first.
  auto text = [&](const char* k, const std::string& v) { j += ",\"" + std::string(k) + "\":" + v; };
  num("time_s", t.time_s);
  text("phase", std::string("\"") + phase_name(t.phase) + "\"");
  num("phase_s", t.phase_s);
  num("hole_depth_m", t.hole_depth_m);
  num("bit_depth_m", t.bit_depth_m);
  num("hook_height_m", t.hook_height_m);
  num("hook_speed_m_s", t.hook_speed_m_s);
  num("hook_load_kN", t.hook_load_kN);
  num("wob_kN", t.wob_kN);
  num("flow_pct", t.flow_pct);
  num("gas_pct", t.gas_pct);
  text("string_on_hook", t.string_on_hook ? "true" : "false");
  text("on_bottom", t.on_bottom ? "true" : "false");
  // std::to_string avoids the rounding to 12 digits in num().
  text("encoder_count", std::to_string(t.encoder_count));
  text("joints_drilled", std::to_string(t.joints_drilled));
  num("drilling_s", t.drilling_s);
  num("pumped_s", t.pumped_s);
  num("bottoms_up_m", t.bottoms_up_m);
  return j + "}\n";
}

}  // namespace kvr
