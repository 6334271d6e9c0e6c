// SPDX-License-Identifier: MIT

#include "sim/demo_setup.h"

#include <array>
#include <utility>

#include "acquisition/auto_calibration.h"
#include "acquisition/depth.h"
#include "platform/file_cmos.h"
#include "settings/calibration_file.h"
#include "settings/cmos_store.h"
#include "settings/off_bottom_load.h"
#include "settings/parameter_file.h"
#include "shared/le_bytes.h"

namespace kvr::sim {
namespace {

constexpr float kPumpOnAbove_pct = 20.0f;
constexpr float kPumpOffBelow_pct = 10.0f;
constexpr float kDrillingInterval_m = 1.0f;
constexpr float kCuttingsInterval_m = 2.0f;
constexpr float kPrintInterval_m = 1.0f;
// Below the 0.3 m at which the off-bottom load is taken, so that load is
// never averaged while the instrument counts the bit as drilling.
constexpr float kBitBounce_m = 0.2f;
// The alarm limits of the rig (upper, lower; the third column as built
// in): gas above the background of every layer and below the peak of
// about half the shows, so that a show raises the gas alarm now and then;
// weight on bit above the heaviest the driller puts on (150 kN); the
// returns about the 62 % the pumps give, wider than the change the
// returns' own rule already takes for a kick or losses.
constexpr std::array<float, 2> kGasAlarm_pct = {2.5f, 0.0f};
constexpr std::array<float, 2> kWobAlarm_kN = {200.0f, 80.0f};
constexpr std::array<float, 2> kReturnsAlarm_pct = {80.0f, 45.0f};

// The drawworks table of the demo instrument, from the drum and line
// parameters just set (xxx::kDrumDiameter … kEncoderResolution, kWrapCount
// and kDrawworksDirection), as the instrument's automatic calibration
// computes it. The one place the demo's table comes
// from. False, with JCBM left alone, when the parameters give no table.
bool calibrate_drawworks(State& st) {
  const auto table = auto_adj_table(DrumLine::of(st));
  if (!table) return false;
  st.JCBM = *table;
  return true;
}

}  // namespace

bool apply_demo_setup(State& st, const RigConfig& config) {
  const RigGeometry& g = config.geometry;
  State set_up = st;
  set_up.AD = State().AD;
  for (auto [row, limits] : {std::pair{ad::kGasAlarm, kGasAlarm_pct},
                             {ad::kWeightOnBitAlarm, kWobAlarm_kN},
                             {ad::kReturnMudAlarm, kReturnsAlarm_pct}}) {
    set_up.AD[row][ad::kUpper] = limits[0];
    set_up.AD[row][ad::kLower] = limits[1];
  }
  set_up.XXX.fill(0.0f);
  set_up.XXX[xxx::kDrumDiameter] = g.drum_diameter_mm;
  set_up.XXX[xxx::kDrumLength] = g.drum_length_mm;
  set_up.XXX[xxx::kLineDiameter] = g.line_diameter_mm;
  set_up.XXX[xxx::kLinesStrung] = g.lines_strung;
  set_up.XXX[xxx::kEncoderResolution] = g.encoder_resolution;
  set_up.XXX[xxx::kPumpOnUpper] = kPumpOnAbove_pct;
  set_up.XXX[xxx::kPumpOnLower] = kPumpOffBelow_pct;
  set_up.XXX[xxx::kWrapCount] = g.wrap_count;
  set_up.XXX[xxx::kDrawworksDirection] = g.direction;
  set_up.XXX[xxx::kDrillingInterval] = kDrillingInterval_m;
  set_up.XXX[xxx::kLagTime] = static_cast<float>(config.lag_time_min);
  set_up.XXX[xxx::kCuttingsInterval] = kCuttingsInterval_m;
  // The hook counts as loaded above the empty hook plus 45 % of the string
  // weight and as empty below the empty hook plus 25 %.
  const double empty = RigModel::empty_hook_load_kN();
  const double string = RigModel::string_weight_kN(config.start_depth_m);
  set_up.XXX[xxx::kHookLoadUpper] = static_cast<float>(empty + 0.45 * string);
  set_up.XXX[xxx::kHookLoadLower] = static_cast<float>(empty + 0.25 * string);
  set_up.XXX[xxx::kPrintInterval] = kPrintInterval_m;
  set_up.XXX[xxx::kBitBounce] = kBitBounce_m;
  set_up.XXX[xxx::kAutoSwitch] = 1.0f;
  set_up.XXX[xxx::kThermalSensor] = 0.0f;
  if (!calibrate_drawworks(set_up)) return false;
  st = set_up;
  return true;
}

float demo_off_bottom_load_kN(const RigConfig& config) {
  return static_cast<float>(RigModel::empty_hook_load_kN() + RigModel::string_weight_kN(config.start_depth_m));
}

bool write_demo_setup(const std::filesystem::path& dir, const RigConfig& config) {
  State st;
  if (!apply_demo_setup(st, config)) return false;
  return save_parameters(st, dir) && save_JCBM(st, dir) &&
         OffBottomLoadFile(dir).store(demo_off_bottom_load_kN(config));
}

std::vector<uint8_t> demo_cmos_bytes(const InstrumentStart& start) {
  std::vector<uint8_t> bytes(FileCmos::kSize, 0);
  le::put_i32(&bytes[cmos_map::kJS], start.JS);
  le::put_i32(&bytes[cmos_map::kZTWZ], start.ZTWZ);
  le::put_i32(&bytes[cmos_map::kHHH], start.HHH);
  bytes[cmos_map::kStatus] = DepthTracker::encode_status(zt::kHookLoaded | zt::kPumpOn);
  return bytes;
}

}  // namespace kvr::sim
