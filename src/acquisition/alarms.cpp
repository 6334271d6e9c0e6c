// SPDX-License-Identifier: MIT

#include "acquisition/alarms.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "acquisition/depth.h"

namespace kvr {
namespace {

// Feeds the live values to the alarm rules, sounds the beeper for raised alarms not yet
// acknowledged, and logs each event. take_beeper_bit runs first in a pass and judge last, so the
// beeper follows the alarms and time that the previous judge left. The rules hold what is raised,
// acknowledged_ holds what the operator has answered, and sounding() combines the two.
constexpr int64_t kPatternPeriod = 200, kBurst = 100, kTonePitch = 40, kTone = 20;  // hundredths

std::string metres(float v) {
  if (!std::isfinite(v)) return "";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(v));
  return text;
}

}  // namespace

bool alarm_pattern_on(int64_t t_hundredths) {
  // The second modulo keeps the phase within 0 to 199 for negative times too: -50 gives 150, which
  // is silent.
  const int64_t phase = ((t_hundredths % kPatternPeriod) + kPatternPeriod) % kPatternPeriod;
  // At 90 the phase within the tone pitch is 10, so the tone is on; at 70 it is 30, a pause; from
  // 100 on the burst is over.
  return phase < kBurst && phase % kTonePitch < kTone;
}

Alarms::Alarms(Clock& clock, const std::filesystem::path& workdir)
    : clock_(clock), log_(workdir / AlarmLog::kFileName) {}

bool Alarms::sounding() const {
  for (AlarmKind kind : kAllAlarms)
    if (rules_.raised(kind) && !acknowledged_[static_cast<size_t>(kind)]) return true;
  return false;
}

std::optional<bool> Alarms::take_beeper_bit() {
  if (sounding()) {
    sounded_ = true;
    return alarm_pattern_on(last_hundredths_.value_or(pattern_start_) - pattern_start_);
  }
  if (!sounded_) return std::nullopt;
  // Cleared here so that the "off" is given once; later calls return nullopt and leave the output
  // to others.
  sounded_ = false;
  return false;
}

void Alarms::judge(const State& st, int64_t now_hundredths) {
  AlarmLook look;
  // The first pass has no predecessor and counts as 0 s, so it adds nothing to a hold time;
  // afterwards a gap of 50 hundredths gives 0.5 s.
  look.dt_s = last_hundredths_ ? static_cast<double>(now_hundredths - *last_hundredths_) / 100.0 : 0.0;
  last_hundredths_ = now_hundredths;
  look.gas_pct = st.YYY[yyy::kGas];
  look.wob_kN = st.YYY[yyy::kWeightOnBit];
  look.flow_pct = st.YYY[yyy::kReturnFlow];
  look.pumps_on = st.ZT & zt::kPumpOn;
  look.drilling = st.ZT & zt::kDrilling;

  // Must be read before the rules run, because they change what is raised. The pattern restarts
  // only on going from silent to sounding; a second alarm joining a sounding one leaves the rhythm
  // alone.
  const bool was_sounding = sounding();
  const AlarmEvents events = rules_.judge(look, AlarmLimits::of(st));
  for (const AlarmEvent& e : events) {
    // Reset on raise and on clear alike, so an earlier acknowledgement cannot silence the next
    // raise.
    acknowledged_[static_cast<size_t>(e.kind)] = false;
    log(st, e.what == AlarmEvent::What::kRaised ? "raised" : "cleared", e.kind, e.value, e.limit);
  }
  if (!was_sounding && sounding()) pattern_start_ = now_hundredths;
}

void Alarms::acknowledge(const State& st) {
  for (AlarmKind kind : kAllAlarms) {
    const auto k = static_cast<size_t>(kind);
    // Pressing the key again writes no second line for an alarm already acknowledged.
    if (!rules_.raised(kind) || acknowledged_[k]) continue;
    acknowledged_[k] = true;
    log(st, "acknowledged", kind, rules_.trip(kind).value, rules_.trip(kind).limit);
  }
}

std::vector<Alarms::Active> Alarms::active() const {
  std::vector<Active> list;
  for (AlarmKind kind : kAllAlarms) {
    const AlarmRules::Trip& t = rules_.trip(kind);
    if (t.raised) list.push_back({kind, acknowledged_[static_cast<size_t>(kind)], t.value, t.limit});
  }
  return list;
}

void Alarms::log(const State& st, std::string_view event, AlarmKind kind, float value, float limit) {
  const DateTime now = clock_.now();
  char when[32];
  std::snprintf(when, sizeof when, "%04d-%02d-%02d,%02d:%02d:%02d", now.date.year, now.date.month, now.date.day,
                now.time.hour, now.time.minute, now.time.second);
  std::string line = when;
  line += ",";
  line += event;
  line += ",";
  line += alarm_name(kind);
  line += "," + alarm_value_text(kind, value) + "," + alarm_value_text(kind, limit) + ",";
  line += alarm_unit(kind);
  // A depth that is not finite becomes an empty cell, so the row keeps its nine columns in the
  // header's order.
  line += "," + metres(st.YYY[yyy::kHoleDepth]) + "," + metres(st.YYY[yyy::kBitPosition]) + "\n";
  log_.write(line);
}

}  // namespace kvr
