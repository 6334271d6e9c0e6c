// SPDX-License-Identifier: MIT

#include "sparkplug/node_metrics.h"

#include <cmath>

namespace kvr::sparkplug {
namespace {

using Source = NodeMetric::Source;

// Lets an alarm kind sit in the same integer `index` that holds a figure's position or a lamp's
// bit mask; `source` tells which of the three it is.
constexpr int alarm(AlarmKind kind) { return static_cast<int>(kind); }

// A lamp's or an alarm's state; an alarm's only when they are reported.
bool lit(const NodeMetric& m, const State& st, const Alarms* alarms) {
  // The alarm cases use `alarms` without a test for nullptr, so callers must first ask reported(),
  // as both loops below do.
  switch (m.source) {
    case Source::kLamp:
      return st.ZT & m.index;
    case Source::kAlarmActive:
      return alarms->raised(static_cast<AlarmKind>(m.index));
    case Source::kAlarmAcknowledged:
      return alarms->acknowledged(static_cast<AlarmKind>(m.index));
    case Source::kFigure:
      break;
  }
  return false;
}

}  // namespace

// The table that births, data and readings all walk. A metric's position here is also its position
// in NodeReadings, so two readings can be compared entry by entry. The number of rows has to agree
// with kNodeMetrics: too many do not compile, while too few leave blank entries at the end.
const std::array<NodeMetric, kNodeMetrics>& node_metrics() {
  static const std::array<NodeMetric, kNodeMetrics> kMetrics = {{
      {"Depth/Hole", Source::kFigure, yyy::kHoleDepth, "m"},
      {"Depth/Bit", Source::kFigure, yyy::kBitPosition, "m"},
      {"Depth/Lag", Source::kFigure, yyy::kLagDepth, "m"},
      {"Depth/Above Bottom", Source::kFigure, yyy::kAboveBottom, "m"},
      {"Hook/Height", Source::kFigure, yyy::kHookHeight, "m"},
      {"Hook/Load", Source::kFigure, yyy::kHookLoad, "kN"},
      {"Weight on Bit", Source::kFigure, yyy::kWeightOnBit, "kN"},
      {"Gas/Total Hydrocarbon", Source::kFigure, yyy::kGas, "%"},
      {"Returns/Flow", Source::kFigure, yyy::kReturnFlow, "%"},
      {"Drilling Time/Last Metre", Source::kFigure, yyy::kPreviousMetreTime, "min"},
      {"Drilling Time/This Metre", Source::kFigure, yyy::kCurrentMetreTime, "min"},
      {"Status/Auto", Source::kLamp, zt::kAuto},
      {"Status/Hook Loaded", Source::kLamp, zt::kHookLoaded},
      {"Status/Pump On", Source::kLamp, zt::kPumpOn},
      {"Status/Printing", Source::kLamp, zt::kPrinting},
      {"Status/Beeper", Source::kLamp, zt::kBeeper},
      {"Status/Drilling", Source::kLamp, zt::kDrilling},
      {"Alarms/Gas/Active", Source::kAlarmActive, alarm(AlarmKind::kGas)},
      {"Alarms/Gas/Acknowledged", Source::kAlarmAcknowledged, alarm(AlarmKind::kGas)},
      {"Alarms/Weight on Bit/Active", Source::kAlarmActive, alarm(AlarmKind::kWob)},
      {"Alarms/Weight on Bit/Acknowledged", Source::kAlarmAcknowledged, alarm(AlarmKind::kWob)},
      {"Alarms/Kick/Active", Source::kAlarmActive, alarm(AlarmKind::kKick)},
      {"Alarms/Kick/Acknowledged", Source::kAlarmAcknowledged, alarm(AlarmKind::kKick)},
      {"Alarms/Losses/Active", Source::kAlarmActive, alarm(AlarmKind::kLosses)},
      {"Alarms/Losses/Acknowledged", Source::kAlarmAcknowledged, alarm(AlarmKind::kLosses)},
  }};
  return kMetrics;
}

// Without alarms the alarm metrics are left out altogether, rather than sent as false.
bool reported(const NodeMetric& m, const Alarms* alarms) {
  return alarms || (m.source != Source::kAlarmActive && m.source != Source::kAlarmAcknowledged);
}

// Takes each metric as text for later comparison: a figure as its label text, a lamp or an alarm
// as "1" or "0". Metrics that are not reported keep their empty default.
NodeReadings read_node(const State& st, const Alarms* alarms) {
  NodeReadings r;
  const auto& metrics = node_metrics();
  for (size_t k = 0; k < metrics.size(); ++k) {
    const NodeMetric& m = metrics[k];
    if (!reported(m, alarms)) continue;
    r[k] = m.source == Source::kFigure ? label_text(st.YT[m.index], st.YYY[m.index]) : (lit(m, st, alarms) ? "1" : "0");
  }
  return r;
}

// Without `last` this writes a birth: every reported metric, with its datatype and, for figures,
// its unit. With `last` it adds only the metrics whose text differs, which may be none. `last` is
// not updated here, so the caller has to keep the new readings itself.
void add_node_metrics(Payload& payload, const State& st, const Alarms* alarms, uint64_t timestamp_ms,
                      const NodeReadings* last) {
  const auto& metrics = node_metrics();
  const NodeReadings now = last ? read_node(st, alarms) : NodeReadings{};
  for (size_t k = 0; k < metrics.size(); ++k) {
    const NodeMetric& d = metrics[k];
    // The comparison is on the text, so a figure that moves without changing its label is not
    // sent. In a birth `now` is left empty and is never compared.
    if (!reported(d, alarms) || (last && now[k] == (*last)[k])) continue;
    Metric& m = add_metric(payload, d.name, timestamp_ms);
    const bool figure = d.source == Source::kFigure;
    if (!last) m.set_datatype(figure ? pb::Payload_DataType_Float : pb::Payload_DataType_Boolean);
    if (figure) {
      const float v = st.YYY[d.index];
      // The value sent is the number itself, not the label text. NaN and infinity go out as null,
      // so the metric is still present in the message.
      if (std::isfinite(v)) {
        m.set_float_value(v);
      } else {
        m.set_is_null(true);
      }
      if (!last) set_unit(m, d.unit);
    } else {
      m.set_boolean_value(lit(d, st, alarms));
    }
  }
}

}  // namespace kvr::sparkplug
