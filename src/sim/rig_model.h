// SPDX-License-Identifier: MIT

// The drilling rig the emulated board is wired to (`--rig drilling`): a
// drawworks whose drum turns the encoder on counters 0 and 1, a drill
// string that hangs on the hook or sits in the slips, mud pumps, a bit that
// drills at a rate that changes with the rock, a connection every joint,
// and gas that comes up with the returns after the lag time. It writes the
// sensor codes into the board's analogue inputs and feeds encoder pulses
// into its counters, so the instrument sees it only through the board.
//
// Sensor wiring (codes through the built-in range rows, the rows a demo
// set-up writes to "system.dat"):
//   A/D 0  hook load, row ad::kHookLoadSensor
//   A/D 1  gas, catalytic sensor, row ad::kCatalyticGas
//   A/D 2  gas, thermal sensor, row ad::kThermalGas
//   A/D 3  return flow, row ad::kReturnMudSensor
//   A/D 5, 6, 7 supply monitors at their nominal codes; the rest idle.
//   counter 0: pulses that raise the hook; counter 1: pulses that lower it
//   (drawworks direction XXX[xxx::kDrawworksDirection] = +1).
//
// Time: the model moves in fixed steps of 0.01 s of the time given to
// advance_to, from 0 at construction (or at load), so a seed and a
// sequence of advance_to times always give the same codes and pulses,
// however the times are spread. It never moves backwards. Its whole state
// can be saved and loaded again (save, load): a rig loaded in another run
// of the program goes on exactly as it would have without the break.
//
// The instrument has to start where the rig starts: hole depth and bit
// position at the starting depth, and the hook counter at the encoder
// count of the starting hook height (instrument_start()); the table
// "JCBM.dat" and the parameters come from write_demo_setup.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "sim/emulated_pm515.h"
#include "sim/formation.h"
#include "sim/mud_returns.h"
#include "sim/rig_geometry.h"
#include "sim/rng.h"
#include "sim/state_codec.h"

namespace kvr::sim {

struct RigConfig {
  uint64_t seed = 1;
  double start_depth_m = 1500.0;  // hole depth and bit depth at t = 0, drilling on bottom
  double start_hook_m = 10.7;     // hook height at t = 0: a fresh joint to drill down
  double lag_time_min = 20.0;     // pumping time from bit to surface (XXX[xxx::kLagTime])
  RigGeometry geometry{};
};

// The steps of drilling a joint and making a connection.
enum class RigPhase {
  kDrilling,      // on bottom, hook loaded, pumps on, lowering at the rate of penetration
  kPickUp,        // hoisting the string off bottom
  kCirculate,     // off bottom, pumps on
  kPumpsOff,      // pumps stopping
  kLowerToSlips,  // lowering the string to set the slips
  kInSlips,       // string in the slips, breaking out
  kHoistEmpty,    // empty hook up to the next joint
  kMakeUp,        // screwing in the new joint
  kPickUpString,  // string back on the hook, slips pulled
  kPumpsOn,       // pumps starting
  kRunToBottom,   // easing the bit down to bottom
};

// What really happens on the rig, for tests and end-to-end checks.
struct RigTruth {
  double time_s = 0.0;
  RigPhase phase = RigPhase::kDrilling;
  double phase_s = 0.0;  // time spent in the phase so far
  double hole_depth_m = 0.0;
  double bit_depth_m = 0.0;
  double hook_height_m = 0.0;
  double hook_speed_m_s = 0.0;  // positive up
  double hook_load_kN = 0.0;    // what the load cell feels
  double wob_kN = 0.0;          // weight on bit
  double flow_pct = 0.0;        // return flow
  double gas_pct = 0.0;         // total hydrocarbon at the gas trap
  bool string_on_hook = true;
  bool on_bottom = true;
  int64_t encoder_count = 0;  // net pulses from the hook's zero reference (the instrument's HHH)
  int joints_drilled = 0;
  double drilling_s = 0.0;  // time spent cutting on bottom so far
  double pumped_s = 0.0;    // pumping time so far, counted at full flow (half flow: half the time)
  // The hole depth the returns now at surface left the bottom at (the true
  // lag depth); NaN while the annulus still holds the mud of the start.
  double bottoms_up_m = 0.0;
};

// The position values the instrument must start with (its CMOS copies).
struct InstrumentStart {
  int32_t JS = 0;    // hole depth, 0.00001 m
  int32_t ZTWZ = 0;  // bit position, 0.00001 m
  int32_t HHH = 0;   // hook counter, encoder counts
};

class RigModel {
 public:
  static constexpr double kStep_s = 0.01;
  // Hook heights a rig's state may hold, either way from the zero reference.
  static constexpr double kHookRange_m = 100.0;

  explicit RigModel(EmulatedPm515& board, const RigConfig& config = {});

  // Moves the rig on to virtual time t (seconds since construction or
  // since the last load).
  void advance_to(double t_seconds);

  // The hook counter the board's counters are taken to have delivered so
  // far, when it differs from the rig's own encoder count: after a restart
  // the instrument resumes from the hook counter it stored, which may lack
  // the last pulses of the previous run (still in the counters when it
  // stopped) or hold pulses the rig's last saved state had not yet sent.
  // The next step sends the difference to the true count, so that no pulse
  // is lost or counted twice.
  void counter_holds(int64_t count) { fed_count_ = count; }

  // Conditions an automation script puts on the rig to try the alarms.
  // They belong to the run that set them: the saved state leaves them out.
  // A gas show at the gas trap from now: the reading rises from what it
  // is to peak_pct and falls back over `seconds` (half a sine).
  void gas_show(double peak_pct, double seconds);
  // The return flow rising (a kick) or falling (losses) at a steady pump
  // rate, by kReturnsChange_per_s of the pumps' flow each second, to
  // kKickMost or kLossesMost of it, until normal().
  static constexpr double kReturnsChange_per_s = 0.005, kKickMost = 0.4, kLossesMost = -0.5;
  void kick();
  void losses();
  // The driller puts `kN` on the bit while drilling (at most what the
  // string weighs), until normal().
  void driller_wob(double kN);
  // Back to normal: the flow returns to what the pumps give at the same
  // pace, the driller to the joint's own weight on bit, a gas show ends.
  void normal();

  // The whole state: the rig, the rock ahead, the mud in the annulus, the
  // random streams and the last sensor codes.
  void save(StateWriter& out) const;
  // Takes a state written by save; false, with the model unchanged, when
  // the bytes are not a whole state, or hold one no rig gets into (a
  // damaged or hand-made file): a drum the instrument's own calibration
  // refuses, values that are not numbers or lie beyond the rig's ranges
  // (hook heights within kHookRange_m, depths down to Formation::
  // kDeepest_m, counts that fit the instrument's hook counter), a clock
  // that disagrees with the steps taken, a string on the hook in a phase
  // that has it in the slips or the other way round. The board's inputs
  // get the codes of the loaded state at once.
  bool load(StateReader& in);

  // Hook load of the empty hook (block and top drive), and what a string
  // of this length adds when it hangs on the hook (buoyed), kN.
  static double empty_hook_load_kN();
  static double string_weight_kN(double bit_depth_m);

  const RigTruth& truth() const { return truth_; }
  const RigGeometry& geometry() const { return config_.geometry; }
  const RigConfig& config() const { return config_; }
  InstrumentStart instrument_start() const { return start_; }

 private:
  void step();
  void step_phase(double dt);
  void set_phase(RigPhase phase);
  void move_hook(double speed_m_s, double dt);
  void update_sensors(double dt);
  void draw_joint(int index);
  void feed_encoder();
  double string_weight_kN() const { return string_weight_kN(truth_.bit_depth_m); }

  EmulatedPm515& board_;
  RigConfig config_;
  Formation formation_;
  MudReturns returns_;
  Rng noise_;
  std::array<std::array<float, 3>, 8> ranges_{};
  RigTruth truth_;
  InstrumentStart start_;

  int64_t steps_ = 0;
  int64_t origin_steps_ = 0;         // steps_ at the time advance_to counts from
  int64_t fed_count_ = 0;            // the encoder count the board's counters have been sent
  std::array<uint16_t, 4> codes_{};  // the codes last written to A/D channels 0..3
  double phase_s_ = 0.0;             // time spent in the current phase
  double anchor_m_ = 0.0;            // bit depth + hook height while the string hangs on the hook
  double slips_hook_m_ = 0.0;        // hook height when the slips were set
  double joint_m_ = 9.5;             // length of the joint being added
  double pumps_ = 1.0;               // pump output, fraction of nominal
  bool pumps_on_ = true;             // pump command
  double wob_target_kN_ = 120.0;
  double sensed_load_kN_ = 0.0;  // the load cell's reading (settles after each change)
  double sensed_gas_pct_ = 0.0;  // the gas trap's reading

  // The scripted conditions (not saved).
  double show_peak_pct_ = 0.0, show_s_ = 0.0, show_elapsed_s_ = 0.0;  // a gas show, while show_s_ > 0
  double returns_aim_ = 0.0;     // the change of the return flow it moves to, fraction of the pumps' flow
  double returns_change_ = 0.0;  // the change now
  std::optional<double> driller_wob_kN_;
  // The gas show's part of the reading now, over the trap's own reading.
  double show_pct() const;
  double wob_aim_kN() const;
};

}  // namespace kvr::sim
