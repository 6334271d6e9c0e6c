// SPDX-License-Identifier: MIT

#include "acquisition/alarm_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace kvr {
namespace {

using What = AlarmEvent::What;
namespace rule = alarm_rule;

// A row the rules can use: two finite numbers, the upper not below the lower.
bool usable(const std::array<float, 3>& row) {
  return std::isfinite(row[ad::kUpper]) && std::isfinite(row[ad::kLower]) && row[ad::kUpper] >= row[ad::kLower];
}

float band(float limit, double least) {
  return static_cast<float>(std::max(rule::kBandFraction * std::fabs(static_cast<double>(limit)), least));
}

// The change of the return flow that counts as a kick or losses at this
// level of flow.
float change_at(float level) {
  return static_cast<float>(
      std::max(rule::kChangeFraction * std::fabs(static_cast<double>(level)), rule::kChangeLeast_pct));
}

// A running average over time constant tau: the share of the way to the new
// value that dt covers.
float follow(float average, float value, double dt_s, double tau_s) {
  return average + static_cast<float>((value - average) * (dt_s / (tau_s + dt_s)));
}

// Hold times are sums of many small steps; a step's rounding must not cost
// a whole further pass.
bool held(double held_s, double hold_s) { return held_s >= hold_s - 1e-9; }

// The time a condition has held, counted up while it holds and down (to
// no less than nothing) while it does not: a noisy value whose condition
// holds more often than not gets there, one that holds now and then never.
double count(double held_s, bool holds, double dt_s) { return holds ? held_s + dt_s : std::max(0.0, held_s - dt_s); }

// Moves a trip on by one look: `beyond` is its condition to raise, `back`
// its condition to clear; the event when it changes.
std::optional<What> step(AlarmRules::Trip& t, bool beyond, bool back, double dt_s, double raise_s, double clear_s) {
  if (!t.raised) {
    t.held_s = count(t.held_s, beyond, dt_s);
    if (!beyond || !held(t.held_s, raise_s)) return std::nullopt;
    t.raised = true;
    t.held_s = 0.0;
    return What::kRaised;
  }
  t.held_s = count(t.held_s, back, dt_s);
  if (!back || !held(t.held_s, clear_s)) return std::nullopt;
  t.raised = false;
  t.held_s = 0.0;
  return What::kCleared;
}

// A trip whose row is not usable: it never fires, and one that stands goes.
std::optional<What> switch_off(AlarmRules::Trip& t) {
  t.held_s = 0.0;
  if (!t.raised) return std::nullopt;
  t.raised = false;
  return What::kCleared;
}

void tell(AlarmEvents& events, AlarmKind kind, const AlarmRules::Trip& t, std::optional<What> what) {
  if (what) events.add({kind, *what, t.value, t.limit});
}

}  // namespace

std::string_view alarm_name(AlarmKind kind) {
  switch (kind) {
    case AlarmKind::kGas:
      return "gas";
    case AlarmKind::kWob:
      return "wob";
    case AlarmKind::kKick:
      return "kick";
    case AlarmKind::kLosses:
      return "losses";
  }
  return "";
}

std::string_view alarm_unit(AlarmKind kind) { return kind == AlarmKind::kWob ? "kN" : "%"; }

std::string alarm_value_text(AlarmKind kind, float v) {
  if (!std::isfinite(v)) return "";
  // The figures of the panel: total hydrocarbon, weight on bit, return flow.
  static const State labels;
  const int entry = kind == AlarmKind::kGas   ? yyy::kGas
                    : kind == AlarmKind::kWob ? yyy::kWeightOnBit
                                              : yyy::kReturnFlow;
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", label_decimals(labels.YT[entry]), static_cast<double>(v));
  return text;
}

AlarmLimits AlarmLimits::of(const State& st) {
  return {st.AD[ad::kGasAlarm], st.AD[ad::kWeightOnBitAlarm], st.AD[ad::kReturnMudAlarm], st.XXX[xxx::kPumpOnLower]};
}

AlarmEvents AlarmRules::judge(const AlarmLook& look, const AlarmLimits& limits) {
  AlarmEvents events;
  judge_gas(look, limits, events);
  judge_wob(look, limits, events);
  judge_returns(look, limits, events);
  return events;
}

void AlarmRules::judge_gas(const AlarmLook& look, const AlarmLimits& limits, AlarmEvents& events) {
  Trip& t = at(AlarmKind::kGas);
  if (!usable(limits.gas)) return tell(events, AlarmKind::kGas, t, switch_off(t));
  const float v = look.gas_pct, upper = limits.gas[ad::kUpper];
  const bool known = std::isfinite(v);
  if (known) t.value = v;
  t.limit = upper;
  const bool beyond = known && v > upper;
  const bool back = known && v <= upper - band(upper, rule::kGasBandLeast_pct);
  tell(events, AlarmKind::kGas, t, step(t, beyond, back, look.dt_s, rule::kGasRaise_s, rule::kGasClear_s));
}

void AlarmRules::judge_wob(const AlarmLook& look, const AlarmLimits& limits, AlarmEvents& events) {
  Trip& t = at(AlarmKind::kWob);
  if (!usable(limits.wob)) return tell(events, AlarmKind::kWob, t, switch_off(t));
  // Off bottom and in the slips there is no weight on the bit.
  const float v = look.drilling ? look.wob_kN : 0.0f, upper = limits.wob[ad::kUpper];
  const bool known = std::isfinite(v);
  if (known) t.value = v;
  t.limit = upper;
  const bool beyond = known && look.drilling && v > upper;
  const bool back = !look.drilling || (known && v <= upper - band(upper, rule::kWobBandLeast_kN));
  tell(events, AlarmKind::kWob, t, step(t, beyond, back, look.dt_s, rule::kWobRaise_s, rule::kWobClear_s));
}

void AlarmRules::drop_pending_returns() {
  for (AlarmKind kind : {AlarmKind::kKick, AlarmKind::kLosses})
    if (!raised(kind)) at(kind).held_s = 0.0;
}

void AlarmRules::stand_returns() {
  returns_.running_s = 0.0;
  returns_.steady_s = 0.0;
  returns_.armed = false;
  drop_pending_returns();
}

void AlarmRules::judge_returns(const AlarmLook& look, const AlarmLimits& limits, AlarmEvents& events) {
  Trip& kick = at(AlarmKind::kKick);
  Trip& losses = at(AlarmKind::kLosses);
  if (!usable(limits.returns)) {
    stand_returns();
    tell(events, AlarmKind::kKick, kick, switch_off(kick));
    tell(events, AlarmKind::kLosses, losses, switch_off(losses));
    return;
  }
  const float flow = look.flow_pct;
  const bool running = look.pumps_on && std::isfinite(flow) && flow >= limits.pumps_off_below_pct;
  if (!running) return stand_returns();

  Returns& r = returns_;
  r.flow = r.running_s == 0.0 ? flow : follow(r.flow, flow, look.dt_s, rule::kFlowTau_s);
  r.running_s += look.dt_s;
  // Steady: the averaged flow stays within half a kick's change of where
  // it stood when the count began.
  if (r.running_s == look.dt_s || std::fabs(r.flow - r.reference) > change_at(r.flow) / 2) {
    r.reference = r.flow;
    r.steady_s = 0.0;
  } else {
    r.steady_s += look.dt_s;
  }
  if (!r.armed) {
    if (!held(r.running_s, rule::kSettle_s) || !held(r.steady_s, rule::kSteady_s)) return drop_pending_returns();
    r.armed = true;
    // An alarm that stood through a stop of the pumps is judged against the
    // level it was raised from.
    if (!kick.raised && !losses.raised) r.level = r.flow;
  }

  const float change = change_at(r.level);
  const float kick_at = std::min(limits.returns[ad::kUpper], r.level + change);
  const float losses_at = std::max(limits.returns[ad::kLower], r.level - change);
  kick.value = losses.value = r.flow;
  kick.limit = kick_at;
  losses.limit = losses_at;
  tell(events, AlarmKind::kKick, kick,
       step(kick, r.flow > kick_at, r.flow <= kick_at - change / 2, look.dt_s, rule::kReturnsRaise_s,
            rule::kReturnsClear_s));
  tell(events, AlarmKind::kLosses, losses,
       step(losses, r.flow < losses_at, r.flow >= losses_at + change / 2, look.dt_s, rule::kReturnsRaise_s,
            rule::kReturnsClear_s));
  // The recent level follows the flow, but not while a change is being
  // held towards an alarm or stands as one: a kick must not become the
  // level it is judged against.
  const bool changing = kick.raised || losses.raised || kick.held_s > 0.0 || losses.held_s > 0.0;
  if (!changing) r.level = follow(r.level, r.flow, look.dt_s, rule::kLevelTau_s);
}

}  // namespace kvr
