// SPDX-License-Identifier: MIT

// The alarms on the stored limits, as rules over values the instrument
// already has:
//   gas     the total hydrocarbon of the sensor in use above the upper
//           limit of its row (ad::kGasAlarm);
//   wob     the weight on bit, while drilling, above the upper limit of its
//           row (ad::kWeightOnBitAlarm); its lower limit raises nothing (a
//           light bit endangers nobody, and every start of drilling passes
//           through it);
//   kick    the return flow, with the pumps running steadily, above the
//           upper limit of its row (ad::kReturnMudAlarm) or risen by a tenth
//           (at least 3 points) above its own recent level;
//   losses  the same flow below the lower limit of the row or fallen by a
//           tenth (at least 3 points) below its recent level.
// Every raise waits until its condition has held for a while, and every
// clear until the value has come back past the limit by a band and stayed
// there, so that a value near a limit neither toggles nor repeats. The time
// is counted up while the condition holds and down while it does not, so
// that a noisy value whose condition holds more often than not gets there
// and one whose condition holds now and then never does. The pumps count as
// running while the pump lamp (zt::kPumpOn) is on and the flow is at or above
// the pump-off threshold XXX[xxx::kPumpOnLower]; the returns are judged
// only once they have run for a minute and the flow has been steady for
// half of it, and nothing of them is judged while the pumps start, stop or
// stand, so that a connection raises nothing.
//
// A row that is not a pair of limits (a value that is not a finite number,
// or an upper value below the lower one) switches its alarms off: they
// never fire, and one that stands is cleared.
//
// One piece of code judges the live instrument (each sampling pass) and the
// replay over the stored history (each 0.1 m record): every look brings the
// time since the previous one and the values of that moment. The work of a
// look is a fixed handful of comparisons and running averages.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "shared/state.h"

namespace kvr {

enum class AlarmKind : uint8_t { kGas, kWob, kKick, kLosses };
inline constexpr int kAlarmKinds = 4;
inline constexpr std::array<AlarmKind, kAlarmKinds> kAllAlarms = {AlarmKind::kGas, AlarmKind::kWob, AlarmKind::kKick,
                                                                  AlarmKind::kLosses};

// "gas", "wob", "kick", "losses": the alarm's name in the log, the state
// dump and the replay.
std::string_view alarm_name(AlarmKind kind);
// "%", "kN", "%", "%": the unit of its value and limit.
std::string_view alarm_unit(AlarmKind kind);
// A value or limit of the alarm with the decimals the panel shows its
// figure with (gas 2, the others 1); empty for a value that is not a number.
std::string alarm_value_text(AlarmKind kind, float v);

// How long each condition must hold, and the bands a value must come back
// by, for the rules above.
namespace alarm_rule {
constexpr double kGasRaise_s = 0.5, kGasClear_s = 10.0;
constexpr double kWobRaise_s = 3.0, kWobClear_s = 5.0;
constexpr double kReturnsRaise_s = 15.0, kReturnsClear_s = 10.0;
// The band below the gas and weight-on-bit limits that clears them: 5 % of
// the limit, at least 0.01 % of gas and 1 kN.
constexpr double kBandFraction = 0.05, kGasBandLeast_pct = 0.01, kWobBandLeast_kN = 1.0;
// The returns: the pumps run for kSettle_s with the flow steady for
// kSteady_s before anything is judged; the flow is averaged over kFlowTau_s
// and its recent level over kLevelTau_s; a change by kChangeFraction of the
// level (at least kChangeLeast_pct points) is a kick or losses, and half of
// it is the band that clears them and the steadiness asked of a start.
constexpr double kSettle_s = 60.0, kSteady_s = 30.0;
constexpr double kFlowTau_s = 5.0, kLevelTau_s = 300.0;
constexpr double kChangeFraction = 0.10, kChangeLeast_pct = 3.0;
}  // namespace alarm_rule

// The limits a look is judged against: the three alarm rows of AD (columns
// ad::kUpper, ad::kLower and the third, which nothing reads) and the
// pump-off threshold XXX[xxx::kPumpOnLower].
struct AlarmLimits {
  std::array<float, 3> gas{}, wob{}, returns{};
  float pumps_off_below_pct = 0.0f;

  static AlarmLimits of(const State& st);
};

// What one look gives the rules.
struct AlarmLook {
  double dt_s = 0.0;      // time since the previous look
  float gas_pct = 0.0f;   // total hydrocarbon of the sensor in use (YYY[yyy::kGas])
  float wob_kN = 0.0f;    // weight on bit (YYY[yyy::kWeightOnBit])
  float flow_pct = 0.0f;  // return flow (YYY[yyy::kReturnFlow])
  bool pumps_on = false;  // status zt::kPumpOn
  bool drilling = false;  // status zt::kDrilling
};

struct AlarmEvent {
  enum class What : uint8_t { kRaised, kCleared };
  AlarmKind kind = AlarmKind::kGas;
  What what = What::kRaised;
  float value = 0.0f;  // the value judged (for the returns their averaged flow)
  float limit = 0.0f;  // the level it crossed, or came back from
};

// The events of one look: at most one for each alarm.
struct AlarmEvents {
  std::array<AlarmEvent, kAlarmKinds> list{};
  int count = 0;

  void add(const AlarmEvent& e) { list[static_cast<size_t>(count++)] = e; }
  const AlarmEvent* begin() const { return list.data(); }
  const AlarmEvent* end() const { return list.data() + count; }
};

class AlarmRules {
 public:
  AlarmEvents judge(const AlarmLook& look, const AlarmLimits& limits);

  // One alarm as the last look left it.
  struct Trip {
    bool raised = false;
    double held_s = 0.0;  // how long, net, the condition to raise (raised: to clear) has held
    float value = 0.0f;   // as in AlarmEvent
    float limit = 0.0f;
  };
  const Trip& trip(AlarmKind kind) const { return trips_[static_cast<size_t>(kind)]; }
  bool raised(AlarmKind kind) const { return trip(kind).raised; }
  // The returns are being judged (the pumps have run steadily long enough).
  bool returns_armed() const { return returns_.armed; }

 private:
  struct Returns {
    double running_s = 0.0;  // the pumps have run this long
    double steady_s = 0.0;   // the averaged flow has stayed near `reference` this long
    float reference = 0.0f;
    float flow = 0.0f;   // the flow averaged over kFlowTau_s
    float level = 0.0f;  // its recent level, averaged over kLevelTau_s
    bool armed = false;
  };
  Trip& at(AlarmKind kind) { return trips_[static_cast<size_t>(kind)]; }
  void judge_gas(const AlarmLook& look, const AlarmLimits& limits, AlarmEvents& events);
  void judge_wob(const AlarmLook& look, const AlarmLimits& limits, AlarmEvents& events);
  void judge_returns(const AlarmLook& look, const AlarmLimits& limits, AlarmEvents& events);
  // The returns are not judged: what was held towards a raise is dropped
  // (an alarm that stands stays); stand_returns also starts the count of
  // the pumps' running again.
  void drop_pending_returns();
  void stand_returns();

  std::array<Trip, kAlarmKinds> trips_{};
  Returns returns_;
};

}  // namespace kvr
