#include "sim/demo_setup.h"

#include "acquisition/depth.h"
#include "settings/calibration_file.h"
#include "settings/parameter_file.h"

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

}  // namespace

bool apply_demo_setup(State& st, const RigConfig& config) {
  const RigGeometry& g = config.geometry;
  const auto table = g.calibration_table();
  if (!table) return false;

  st.AD = State().AD;
  st.XXX.fill(0.0f);
  st.XXX[0] = g.drum_diameter_mm;
  st.XXX[1] = g.drum_length_mm;
  st.XXX[2] = g.line_diameter_mm;
  st.XXX[3] = g.lines_strung;
  st.XXX[4] = g.encoder_resolution;
  st.XXX[5] = kPumpOnAbove_pct;
  st.XXX[6] = kPumpOffBelow_pct;
  st.XXX[7] = g.wrap_count;
  st.XXX[8] = g.direction;
  st.XXX[9] = kDrillingInterval_m;
  st.XXX[10] = static_cast<float>(config.lag_time_min);
  st.XXX[11] = kCuttingsInterval_m;
  // The hook counts as loaded above the empty hook plus 45 % of the string
  // weight and as empty below the empty hook plus 25 %.
  const double empty = RigModel::empty_hook_load_kN();
  const double string = RigModel::string_weight_kN(config.start_depth_m);
  st.XXX[14] = static_cast<float>(empty + 0.45 * string);
  st.XXX[15] = static_cast<float>(empty + 0.25 * string);
  st.XXX[16] = kPrintInterval_m;
  st.XXX[17] = kBitBounce_m;
  st.XXX[18] = 1.0f;
  st.XXX[19] = 0.0f;
  st.JCBM = *table;
  return true;
}

bool write_demo_setup(const std::filesystem::path& dir, const RigConfig& config) {
  State st;
  if (!apply_demo_setup(st, config)) return false;
  return save_parameters(st, dir) && save_JCBM(st, dir);
}

void write_demo_cmos(CmosStore& cmos, const RigConfig& config) {
  EmulatedPm515 board;
  const InstrumentStart start = RigModel(board, config).instrument_start();
  cmos.savecmos(cmos_map::kJS, start.JS);
  cmos.savecmos(cmos_map::kZTWZ, start.ZTWZ);
  cmos.savecmos(cmos_map::kHHH, start.HHH);
  cmos.save_byte(cmos_map::kStatus, DepthTracker::encode_status(zt::kHookLoaded | zt::kPumpOn));
  cmos.sync();
}

}  // namespace kvr::sim
