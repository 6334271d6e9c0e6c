// SPDX-License-Identifier: MIT

#include "acquisition/alarm_replay.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "history/history_record.h"

namespace kvr {
namespace {

namespace field = record_field;

// Runs stored records, in order, through the live alarm rules and turns the resulting events into
// CSV. Each record becomes one look, and a single AlarmRules object sees them all, since hold
// times and flow averages build up from look to look. Each event keeps its record number and lag
// depth for the table.
AlarmLook look_of(const std::array<float, kRecordFields>& record) {
  AlarmLook look;
  if (never_written(record)) {
    // A gap: nothing to judge, and the returns start again after it.
    constexpr float kUnknown = std::numeric_limits<float>::quiet_NaN();
    // A flow that is not finite counts as pumps not running, which resets the returns' counts;
    // dt_s stays 0, so the gas and weight hold times do not move.
    look.gas_pct = look.wob_kN = look.flow_pct = kUnknown;
    return look;
  }
  const double minutes = record[field::kDrillingTime];
  // Minutes to seconds: 0.5 becomes 30 s, enough in one look for the 0.5 s gas hold. A missing or
  // negative time gives 0 and advances no hold.
  look.dt_s = std::isfinite(minutes) && minutes > 0.0 ? minutes * 60.0 : 0.0;
  look.gas_pct = record[field::kGasPeak];
  look.wob_kN = record[field::kWeightOnBit];
  look.flow_pct = record[field::kReturnFlow];
  look.pumps_on = true;
  look.drilling = true;
  return look;
}

std::string metres(double v) {
  if (!std::isfinite(v)) return "";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v);
  return text;
}

}  // namespace

std::vector<ReplayedEvent> replay_alarms(const HistoryExtract& history, const AlarmLimits& limits) {
  std::vector<ReplayedEvent> events;
  AlarmRules rules;
  for (size_t i = 0; i < history.records.size(); ++i) {
    const auto& record = history.records[i];
    for (const AlarmEvent& e : rules.judge(look_of(record), limits))
      events.push_back({history.first + static_cast<uint32_t>(i), record[field::kLagDepth], e});
  }
  return events;
}

std::string replay_csv(const std::vector<ReplayedEvent>& events) {
  std::string text = "hole_depth_m,lag_depth_m,event,alarm,value,limit,unit\n";
  for (const ReplayedEvent& r : events) {
    const AlarmEvent& e = r.event;
    // Records count steps of 0.1 m, so record 15004 prints as 1500.40.
    text += metres(r.record / 10.0) + "," + metres(r.lag_depth_m) + ",";
    text += e.what == AlarmEvent::What::kRaised ? "raised," : "cleared,";
    text += std::string(alarm_name(e.kind)) + "," + alarm_value_text(e.kind, e.value) + "," +
            alarm_value_text(e.kind, e.limit) + "," + std::string(alarm_unit(e.kind)) + "\n";
  }
  return text;
}

}  // namespace kvr
