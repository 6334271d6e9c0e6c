// SPDX-License-Identifier: MIT

#include "sim/rig_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "acquisition/auto_calibration.h"
#include "shared/state.h"
#include "shared/truncate.h"
#include "sim/sensor_codes.h"

namespace kvr::sim {
namespace {

// Hook heights and speeds of the connection routine (m, m/s, s).
constexpr double kHookLow_m = 1.2;          // a joint is drilled down to here
constexpr double kPickUpSpeed = 0.3;        // off bottom after a joint
constexpr double kPickUpOffBottom_m = 1.0;  //
constexpr double kCirculate_s = 30.0;
constexpr double kPumpsOffWait_s = 20.0;
constexpr double kLowerSpeed = 0.2;        // down to the slips
constexpr double kSlipsOffBottom_m = 0.4;  // bit height above bottom in the slips
constexpr double kBreakOut_s = 40.0;
constexpr double kHoistSpeed = 1.0;  // empty hook
constexpr double kMakeUp_s = 90.0;
constexpr double kPickUpString_s = 10.0;
constexpr double kPumpsOnWait_s = 30.0;
// At 0.05 m/s and steps of 0.01 s the hook moves 0.5 mm a step, so the bit overshoots bottom by
// less than about that before step_phase sets it back.
constexpr double kRunInSpeed = 0.05;  // the last few decimetres to bottom
constexpr double kJointMin_m = 9.3, kJointMax_m = 9.7;

// Pumps and returns.
constexpr double kPumpRampUp_per_s = 1.0 / 20.0;
// A full stop takes 15 s and a full start 20 s, both shorter than the waits kPumpsOffWait_s and
// kPumpsOnWait_s.
constexpr double kPumpRampDown_per_s = 1.0 / 15.0;
constexpr double kNominalFlow_pct = 62.0;

// Loads (kN): travelling block and top drive, buoyed pipe per metre, the
// heavier bottom-hole assembly, drag while the string moves.
constexpr double kBlock_kN = 180.0;
constexpr double kPipe_kN_per_m = 0.26;
constexpr double kBha_kN = 90.0;
constexpr double kDragFraction = 0.06;
// Hook speed at which tanh reaches about 0.76 of the full drag; it makes the drag pass smoothly
// through zero as the hook stops or turns.
constexpr double kDragSpeedScale = 0.2;
constexpr double kWobMin_kN = 100.0, kWobMax_kN = 150.0;
constexpr double kWobRise_kN_per_s = 8.0;
constexpr double kWobFall_kN_per_s = 60.0;

// Sensors: settling time constants and noise (one standard deviation).
constexpr double kLoadCellTau_s = 0.4;
constexpr double kGasTrapTau_s = 20.0;
constexpr double kGasTrapIdleTau_s = 90.0;  // no returns: the trap airs out
constexpr double kGasAir_pct = 0.05;
constexpr double kCirculatingGasFraction = 0.4;  // no fresh cuttings off bottom
constexpr double kLoadNoise_kN = 1.5;
constexpr double kFlowNoise_pct = 0.4;
constexpr double kCatalyticNoise_pct = 0.004;
constexpr double kThermalNoise_pct = 0.04;

// Linear ramp that stops exactly on the target instead of passing it: with 0.5 kN left, a fall of
// 60 kN/s and dt 0.01 s, max(0, 0.5 - 0.6) gives 0. The phase tests pumps_ <= 0.0 and pumps_ >=
// 1.0 rely on that exact arrival.
double approach(double value, double target, double rate, double dt) {
  return value < target ? std::min(target, value + rate * dt) : std::max(target, value - rate * dt);
}

// First-order lag in its exact form, so it does not overshoot whatever dt is; after one tau about
// 63 % of the gap is closed. With dt = 0 the value stays as it is, which the constructor uses.
double settle(double value, double target, double tau_s, double dt) {
  return value + (target - value) * (1.0 - std::exp(-dt / tau_s));
}

// What a saved state may hold beyond the rig's own ranges.
constexpr double kLongest_s = 1e11;  // of rig time, some 3000 years
constexpr double kFastest_m_s = 10.0;
constexpr double kLargestLoad_kN = 1e6;
constexpr double kLongestLag_min = 1e4;
constexpr int kMostJoints = 10'000'000;

bool within(double v, double lo, double hi) { return v >= lo && v <= hi; }  // false for NaN

bool fits_the_hook_counter(double count) { return within(count, INT32_MIN, INT32_MAX); }

// A drum the instrument's automatic calibration takes, counted by the sign
// of its direction alone, whose hook heights within the rig's range give
// counts the instrument's hook counter holds.
bool drum_works(const RigGeometry& g) {
  // feed_encoder looks only at the sign of the direction, so a magnitude other than 1 would have
  // no effect there; NaN fails here too.
  if (g.direction != 1.0f && g.direction != -1.0f) return false;
  const DrumLine line{g.drum_diameter_mm, g.drum_length_mm,     g.line_diameter_mm,
                      g.lines_strung,     g.encoder_resolution, g.wrap_count};
  // The table test stands first so that pulses_at_height walks its layers only for a drum
  // auto_adj_table has accepted.
  return auto_adj_table(line).has_value() && fits_the_hook_counter(g.pulses_at_height(RigModel::kHookRange_m)) &&
         fits_the_hook_counter(g.pulses_at_height(-RigModel::kHookRange_m));
}

// These are the phases between setting string_on_hook to false and back to true in step_phase;
// load checks the flag against them, so a change to either place has to be made in both.
bool in_slips(RigPhase p) { return p == RigPhase::kInSlips || p == RigPhase::kHoistEmpty || p == RigPhase::kMakeUp; }

// The instrument's positions for a rig that starts drilling on bottom.
InstrumentStart start_of(const RigConfig& config) {
  InstrumentStart s;
  s.JS = trunc32(config.start_depth_m * 100000.0);
  s.ZTWZ = s.JS;
  // Floor, as for truth_.encoder_count in the constructor, so both begin at the same count;
  // truncation would differ by one for a fractional count below zero (-0.5 gives -1 here, 0
  // truncated).
  s.HHH = static_cast<int32_t>(std::floor(config.geometry.pulses_at_height(config.start_hook_m)));
  return s;
}

}  // namespace

// The board is held by reference and must outlive the model. returns_ is initialised from
// formation_, which works because formation_ is declared before it in the class; keep that order.
RigModel::RigModel(EmulatedPm515& board, const RigConfig& config)
    : board_(board),
      config_(config),
      formation_(config.seed, config.start_depth_m),
      returns_(config.lag_time_min, formation_.gas_pct(config.start_depth_m)),
      noise_(config.seed ^ 0x3C6EF372FE94F82Bull),
      ranges_(State().AD) {
  // Has to come before truth_.wob_kN is set below, since it draws wob_target_kN_.
  draw_joint(0);
  truth_.hole_depth_m = config.start_depth_m;
  truth_.bit_depth_m = config.start_depth_m;
  truth_.hook_height_m = config.start_hook_m;
  truth_.wob_kN = wob_target_kN_;
  anchor_m_ = truth_.bit_depth_m + truth_.hook_height_m;
  truth_.encoder_count = static_cast<int64_t>(std::floor(geometry().pulses_at_height(truth_.hook_height_m)));
  // The starting height counts as already delivered; otherwise the first step would send the whole
  // count from the zero reference as pulses.
  fed_count_ = truth_.encoder_count;
  truth_.bottoms_up_m = returns_.arriving_from_m();
  sensed_gas_pct_ = returns_.arriving_pct();
  sensed_load_kN_ = kBlock_kN + string_weight_kN() - truth_.wob_kN;

  start_ = start_of(config);
  // With dt = 0 nothing settles, but the board gets valid sensor codes before the first step.
  update_sensors(0.0);
}

void RigModel::draw_joint(int index) {
  // Each joint draws from its own stream, so its length and the driller's
  // weight on bit do not depend on how many noise values came before.
  Rng joint(config_.seed ^ 0xA54FF53A5F1D36F1ull ^ (static_cast<uint64_t>(index) * 0x9E3779B97F4A7C15ull));
  // The order of the two draws matters: swapping them gives each seed other joints.
  joint_m_ = joint.uniform(kJointMin_m, kJointMax_m);
  wob_target_kN_ = joint.uniform(kWobMin_kN, kWobMax_kN);
}

void RigModel::advance_to(double t_seconds) {
  // Casting NaN or infinity to an integer is undefined, so such a time is ignored.
  if (!std::isfinite(t_seconds)) return;
  // The small addition absorbs rounding in the division: a time of 0.29 s may come out just under
  // 29 steps and still counts as 29. After a load at step 500, a time of 1 s aims at step 600.
  const auto target = origin_steps_ + static_cast<int64_t>(std::floor(t_seconds / kStep_s + 1e-6));
  while (steps_ < target) {
    step();
    ++steps_;
    // Computed from the step count rather than summed, so no rounding error builds up; load
    // demands exactly this product.
    truth_.time_s = static_cast<double>(steps_) * kStep_s;
  }
}

double RigModel::empty_hook_load_kN() { return kBlock_kN; }

// At 1500 m this is 90 + 0.26 * 1500 = 480 kN. A bit above the surface (negative depth) leaves the
// assembly's weight alone.
double RigModel::string_weight_kN(double bit_depth_m) { return kBha_kN + kPipe_kN_per_m * std::max(0.0, bit_depth_m); }

void RigModel::set_phase(RigPhase phase) {
  truth_.phase = phase;
  phase_s_ = 0.0;
}

void RigModel::move_hook(double speed_m_s, double dt) {
  truth_.hook_speed_m_s = speed_m_s;
  truth_.hook_height_m += speed_m_s * dt;
  if (truth_.string_on_hook) truth_.bit_depth_m = anchor_m_ - truth_.hook_height_m;
}

// Runs one step of the connection cycle and changes phase at most once per call; the new phase's
// motion begins with the next step. The pump output it tests is that of the previous step, because
// step() ramps the pumps afterwards.
void RigModel::step_phase(double dt) {
  RigTruth& t = truth_;
  phase_s_ += dt;
  switch (t.phase) {
    case RigPhase::kDrilling: {
      // The aim can be 0 when a driller's weight of 0 is set; the test below then gives no
      // progress instead of a division by zero. At half the aimed weight, 18 m/h becomes 0.0025
      // m/s.
      const double aim = wob_aim_kN();
      t.wob_kN = approach(t.wob_kN, aim, kWobRise_kN_per_s, dt);
      // The bit cuts in proportion to the weight put on it.
      const double rop = aim > 0.0 ? formation_.rop_m_per_h(t.hole_depth_m) / 3600.0 * (t.wob_kN / aim) : 0.0;
      move_hook(-rop, dt);
      t.hole_depth_m = std::max(t.hole_depth_m, t.bit_depth_m);
      if (t.hook_height_m <= kHookLow_m) {
        // Counted here, before the connection, so that draw_joint at the end of the cycle gets the
        // next index.
        ++t.joints_drilled;
        set_phase(RigPhase::kPickUp);
      }
      break;
    }
    case RigPhase::kPickUp:
      t.wob_kN = approach(t.wob_kN, 0.0, kWobFall_kN_per_s, dt);
      move_hook(kPickUpSpeed, dt);
      if (t.bit_depth_m <= t.hole_depth_m - kPickUpOffBottom_m) set_phase(RigPhase::kCirculate);
      break;
    case RigPhase::kCirculate:
      move_hook(0.0, dt);
      if (phase_s_ >= kCirculate_s) {
        pumps_on_ = false;
        set_phase(RigPhase::kPumpsOff);
      }
      break;
    case RigPhase::kPumpsOff:
      move_hook(0.0, dt);
      if (phase_s_ >= kPumpsOffWait_s && pumps_ <= 0.0) set_phase(RigPhase::kLowerToSlips);
      break;
    case RigPhase::kLowerToSlips:
      move_hook(-kLowerSpeed, dt);
      if (t.bit_depth_m >= t.hole_depth_m - kSlipsOffBottom_m) {
        // From here move_hook leaves the bit depth alone; the hook height kept on the next line is
        // what the hoist measures the new joint from.
        t.string_on_hook = false;
        slips_hook_m_ = t.hook_height_m;
        set_phase(RigPhase::kInSlips);
      }
      break;
    case RigPhase::kInSlips:
      move_hook(0.0, dt);
      if (phase_s_ >= kBreakOut_s) set_phase(RigPhase::kHoistEmpty);
      break;
    case RigPhase::kHoistEmpty:
      move_hook(kHoistSpeed, dt);
      if (t.hook_height_m >= slips_hook_m_ + joint_m_) set_phase(RigPhase::kMakeUp);
      break;
    case RigPhase::kMakeUp:
      move_hook(0.0, dt);
      if (phase_s_ >= kMakeUp_s) {
        t.string_on_hook = true;
        // The string has grown by the joint, so the sum is taken anew: 1510.7 m becomes about
        // 1520.2 m with a 9.5 m joint. With the old anchor, the next move_hook would lift the bit
        // by a joint's length.
        anchor_m_ = t.bit_depth_m + t.hook_height_m;
        set_phase(RigPhase::kPickUpString);
      }
      break;
    case RigPhase::kPickUpString:
      move_hook(0.0, dt);
      if (phase_s_ >= kPickUpString_s) {
        pumps_on_ = true;
        set_phase(RigPhase::kPumpsOn);
      }
      break;
    case RigPhase::kPumpsOn:
      move_hook(0.0, dt);
      if (phase_s_ >= kPumpsOnWait_s && pumps_ >= 1.0) set_phase(RigPhase::kRunToBottom);
      break;
    case RigPhase::kRunToBottom:
      move_hook(-kRunInSpeed, dt);
      if (t.bit_depth_m >= t.hole_depth_m) {
        // Tag bottom: the bit stops there and the next joint is drilled.
        t.bit_depth_m = t.hole_depth_m;
        // The hook follows the corrected bit depth, which keeps the anchor sum intact.
        t.hook_height_m = anchor_m_ - t.bit_depth_m;
        // The length drawn now is used at the next connection, the weight on bit at once.
        draw_joint(t.joints_drilled);
        set_phase(RigPhase::kDrilling);
      }
      break;
  }
  // The small tolerance takes up rounding from computing the bit depth as anchor minus hook
  // height.
  t.on_bottom = t.string_on_hook && t.bit_depth_m >= t.hole_depth_m - 1e-9;
  if (!t.on_bottom) t.wob_kN = approach(t.wob_kN, 0.0, kWobFall_kN_per_s, dt);
}

// Sends the difference between whole counts, not a rounded movement per step, so fractions of a
// pulse are not lost over time. A count going from 1000 to 997 gives 3 pulses on counter 1 with
// direction +1.
void RigModel::feed_encoder() {
  RigTruth& t = truth_;
  const auto count = static_cast<int64_t>(std::floor(geometry().pulses_at_height(t.hook_height_m)));
  const int64_t delta = count - fed_count_;
  t.encoder_count = count;
  fed_count_ = count;
  if (delta == 0) return;
  // Counter 0 takes the pulses that raise the hook counter (drawworks
  // direction XXX[xxx::kDrawworksDirection] = +1); with the direction
  // reversed the two channels swap.
  const bool raise = delta > 0;
  const bool to_counter0 = geometry().direction >= 0.0f ? raise : !raise;
  board_.inject_pulses(to_counter0 ? 0 : 1, raise ? delta : -delta);
}

void RigModel::update_sensors(double dt) {
  RigTruth& t = truth_;
  // Drag adds load going up and takes it off going down: 480 kN of string hoisted at 0.3 m/s gives
  // 28.8 * tanh(1.5), about 26 kN.
  const double drag = string_weight_kN() * kDragFraction * std::tanh(t.hook_speed_m_s / kDragSpeedScale);
  t.hook_load_kN = kBlock_kN + (t.string_on_hook ? string_weight_kN() - t.wob_kN + drag : 0.0);
  t.flow_pct = kNominalFlow_pct * pumps_ * (1.0 + returns_change_);
  t.gas_pct = sensed_gas_pct_ + show_pct();
  sensed_load_kN_ = settle(sensed_load_kN_, t.hook_load_kN, kLoadCellTau_s, dt);

  const double load = sensed_load_kN_ + kLoadNoise_kN * noise_.normal();
  // With the pumps off no noise value is drawn, so the pumps' state, like the order of these four
  // lines, decides which random values the later readings get.
  const double flow = pumps_ > 0.0 ? std::max(0.0, t.flow_pct + kFlowNoise_pct * noise_.normal()) : 0.0;
  const double catalytic = t.gas_pct + kCatalyticNoise_pct * noise_.normal();
  const double thermal = t.gas_pct + kThermalNoise_pct * noise_.normal();
  // The position in this list is the A/D channel, 0 to 3.
  codes_ = {code_for_value(load, ranges_[ad::kHookLoadSensor]), code_for_value(catalytic, ranges_[ad::kCatalyticGas]),
            code_for_value(thermal, ranges_[ad::kThermalGas]), code_for_value(flow, ranges_[ad::kReturnMudSensor])};
  for (int ch = 0; ch < 4; ++ch) board_.set_model_code(ch, codes_[static_cast<size_t>(ch)]);
}

// The order matters: the phase sets the motion, cutting and gas follow from it, and encoder and
// sensors come last so that they report the finished step.
void RigModel::step() {
  const double dt = kStep_s;
  step_phase(dt);
  // Copied after step_phase, because a phase change resets the timer.
  truth_.phase_s = phase_s_;
  pumps_ = approach(pumps_, pumps_on_ ? 1.0 : 0.0, pumps_on_ ? kPumpRampUp_per_s : kPumpRampDown_per_s, dt);

  RigTruth& t = truth_;
  const bool cutting = t.on_bottom && t.wob_kN > 0.0 && t.hook_speed_m_s < 0.0;
  const double gas_in = cutting ? formation_.gas_pct(t.hole_depth_m)
                                : kCirculatingGasFraction * formation_.background_gas_pct(t.hole_depth_m);
  returns_.step(dt, pumps_, gas_in, t.hole_depth_m);
  t.bottoms_up_m = returns_.arriving_from_m();
  if (cutting) t.drilling_s += dt;
  t.pumped_s += dt * pumps_;
  sensed_gas_pct_ = pumps_ > 0.0 ? settle(sensed_gas_pct_, returns_.arriving_pct(), kGasTrapTau_s, dt)
                                 : settle(sensed_gas_pct_, kGasAir_pct, kGasTrapIdleTau_s, dt);
  returns_change_ = approach(returns_change_, returns_aim_, kReturnsChange_per_s, dt);
  // The show is ended before update_sensors runs, so the sine is not evaluated past its half
  // period.
  if (show_s_ > 0.0 && (show_elapsed_s_ += dt) >= show_s_) show_s_ = 0.0;

  feed_encoder();
  update_sensors(dt);
}

void RigModel::gas_show(double peak_pct, double seconds) {
  show_peak_pct_ = peak_pct;
  show_s_ = seconds;
  show_elapsed_s_ = 0.0;
}

// Scales the gap between trap reading and peak: at 2 % with a peak of 10 %, the middle of the show
// adds 8 and a quarter of the way adds about 5.7. A peak below the trap's reading adds nothing.
double RigModel::show_pct() const {
  if (show_s_ <= 0.0) return 0.0;
  const double shape = std::sin(std::numbers::pi * show_elapsed_s_ / show_s_);
  return std::max(0.0, show_peak_pct_ - sensed_gas_pct_) * shape;
}

// Only the aim changes; step() moves the flow there, in 80 s for a kick from normal and 100 s for
// losses.
void RigModel::kick() { returns_aim_ = kKickMost; }
void RigModel::losses() { returns_aim_ = kLossesMost; }
void RigModel::driller_wob(double kN) { driller_wob_kN_ = kN; }

double RigModel::wob_aim_kN() const {
  return driller_wob_kN_ ? std::min(*driller_wob_kN_, string_weight_kN()) : wob_target_kN_;
}

void RigModel::normal() {
  returns_aim_ = 0.0;
  driller_wob_kN_.reset();
  show_s_ = 0.0;
}

// The order of the fields is the saved form; a change of it needs a new
// version number in the state file.
void RigModel::save(StateWriter& out) const {
  out.u64(config_.seed);
  out.f64(config_.start_depth_m);
  out.f64(config_.start_hook_m);
  out.f64(config_.lag_time_min);
  const RigGeometry& g = config_.geometry;
  for (float v : {g.drum_diameter_mm, g.drum_length_mm, g.line_diameter_mm, g.lines_strung, g.encoder_resolution,
                  g.wrap_count, g.direction})
    out.f32(v);
  formation_.save(out);
  returns_.save(out);
  out.u64(noise_.state());

  const RigTruth& t = truth_;
  out.f64(t.time_s);
  out.u8(static_cast<uint8_t>(t.phase));
  for (double v : {t.hole_depth_m, t.bit_depth_m, t.hook_height_m, t.hook_speed_m_s, t.hook_load_kN, t.wob_kN,
                   t.flow_pct, t.gas_pct})
    out.f64(v);
  out.boolean(t.string_on_hook);
  out.boolean(t.on_bottom);
  out.i64(t.encoder_count);
  out.u32(static_cast<uint32_t>(t.joints_drilled));
  out.f64(t.drilling_s);
  out.f64(t.pumped_s);

  out.i64(steps_);
  out.i64(fed_count_);
  for (uint16_t c : codes_) out.u32(c);
  for (double v : {phase_s_, anchor_m_, slips_hook_m_, joint_m_, pumps_}) out.f64(v);
  out.boolean(pumps_on_);
  for (double v : {wob_target_kN_, sensed_load_kN_, sensed_gas_pct_}) out.f64(v);
}

// Everything is read into locals and checked before any member is assigned, so each early return
// leaves the model as it was. The reads must follow the order in save exactly.
bool RigModel::load(StateReader& in) {
  RigConfig config;
  config.seed = in.u64();
  config.start_depth_m = in.f64();
  config.start_hook_m = in.f64();
  config.lag_time_min = in.f64();
  RigGeometry& g = config.geometry;
  for (float* v : {&g.drum_diameter_mm, &g.drum_length_mm, &g.line_diameter_mm, &g.lines_strung, &g.encoder_resolution,
                   &g.wrap_count, &g.direction})
    *v = in.f32();
  Formation formation(0, 0.0);
  MudReturns returns(0.0, 0.0);
  if (!formation.load(in) || !returns.load(in)) return false;
  const uint64_t noise = in.u64();

  RigTruth t;
  t.time_s = in.f64();
  const uint8_t phase = in.u8();
  for (double* v : {&t.hole_depth_m, &t.bit_depth_m, &t.hook_height_m, &t.hook_speed_m_s, &t.hook_load_kN, &t.wob_kN,
                    &t.flow_pct, &t.gas_pct})
    *v = in.f64();
  t.string_on_hook = in.boolean();
  t.on_bottom = in.boolean();
  t.encoder_count = in.i64();
  t.joints_drilled = static_cast<int>(in.u32());
  t.drilling_s = in.f64();
  t.pumped_s = in.f64();
  t.bottoms_up_m = returns.arriving_from_m();

  const int64_t steps = in.i64(), fed = in.i64();
  std::array<uint16_t, 4> codes{};
  // Limited before narrowing: 70000 becomes 4095, whereas the cast alone would wrap it to 4464.
  for (uint16_t& c : codes) c = static_cast<uint16_t>(std::min<uint32_t>(in.u32(), 4095));
  double phase_s = in.f64(), anchor = in.f64(), slips_hook = in.f64(), joint = in.f64(), pumps = in.f64();
  const bool pumps_on = in.boolean();
  double wob_target = in.f64(), sensed_load = in.f64(), sensed_gas = in.f64();
  // The phase number is checked here, before it is cast to RigPhase below.
  if (!in.ok() || !in.at_end() || phase > static_cast<uint8_t>(RigPhase::kRunToBottom) || steps < 0) return false;

  // A state no rig gets into is refused: the model's steps would go astray
  // on it (or on without end).
  constexpr double kDeepest = Formation::kDeepest_m, kHook = kHookRange_m;
  const bool config_ok = within(config.start_depth_m, 0.0, kDeepest) && within(config.start_hook_m, -kHook, kHook) &&
                         within(config.lag_time_min, 0.0, kLongestLag_min) && drum_works(config.geometry);
  const bool clock_ok = steps <= static_cast<int64_t>(kLongest_s / kStep_s) &&
                        t.time_s == static_cast<double>(steps) * kStep_s && within(phase_s, 0.0, kLongest_s) &&
                        within(t.drilling_s, 0.0, kLongest_s) && within(t.pumped_s, 0.0, kLongest_s);
  // The flag must be the opposite of in_slips for the phase, and a hanging string must match its
  // anchor to within 1 mm, or the next move_hook would make the bit jump.
  const bool string_ok = t.string_on_hook != in_slips(static_cast<RigPhase>(phase)) &&
                         (!t.string_on_hook || std::fabs(anchor - t.hook_height_m - t.bit_depth_m) <= 1e-3);
  const bool rig_ok = within(t.hole_depth_m, 0.0, kDeepest) && within(t.bit_depth_m, -kHook, kDeepest) &&
                      within(t.hook_height_m, -kHook, kHook) && within(t.hook_speed_m_s, -kFastest_m_s, kFastest_m_s) &&
                      within(t.hook_load_kN, -kLargestLoad_kN, kLargestLoad_kN) &&
                      within(t.wob_kN, -kLargestLoad_kN, kLargestLoad_kN) && within(t.flow_pct, 0.0, 100.0) &&
                      within(t.gas_pct, 0.0, 100.0) && fits_the_hook_counter(static_cast<double>(t.encoder_count)) &&
                      fits_the_hook_counter(static_cast<double>(fed)) && within(t.joints_drilled, 0, kMostJoints) &&
                      within(anchor, -2 * kHook, kDeepest + kHook) && within(slips_hook, -kHook, kHook) &&
                      within(joint, kJointMin_m, kJointMax_m) && within(pumps, 0.0, 1.0) &&
                      within(wob_target, kWobMin_kN, kWobMax_kN) &&
                      within(sensed_load, -kLargestLoad_kN, kLargestLoad_kN) && within(sensed_gas, 0.0, 100.0);
  if (!config_ok || !clock_ok || !string_ok || !rig_ok) return false;

  config_ = config;
  formation_ = std::move(formation);
  returns_ = std::move(returns);
  noise_.set_state(noise);
  t.phase = static_cast<RigPhase>(phase);
  t.phase_s = phase_s;
  truth_ = t;
  // Derived from the configuration, so it is the position the rig first started from, not the one
  // it is loaded at.
  start_ = start_of(config);
  steps_ = steps;
  // advance_to counts from the loaded step: time 0 is now the moment of the save.
  origin_steps_ = steps;
  fed_count_ = fed;
  codes_ = codes;
  phase_s_ = phase_s;
  anchor_m_ = anchor;
  slips_hook_m_ = slips_hook;
  joint_m_ = joint;
  pumps_ = pumps;
  pumps_on_ = pumps_on;
  wob_target_kN_ = wob_target;
  sensed_load_kN_ = sensed_load;
  sensed_gas_pct_ = sensed_gas;
  for (int ch = 0; ch < 4; ++ch) board_.set_model_code(ch, codes_[static_cast<size_t>(ch)]);
  return true;
}

}  // namespace kvr::sim
