// SPDX-License-Identifier: MIT

#include "sparkplug/node_metrics.h"

#include <cmath>

namespace kvr::sparkplug {

const std::array<NodeMetric, kNodeMetrics>& node_metrics() {
  static const std::array<NodeMetric, kNodeMetrics> kMetrics = {{
      {"Depth/Hole", "m", 0, -1},
      {"Depth/Bit", "m", 2, -1},
      {"Depth/Lag", "m", 1, -1},
      {"Depth/Above Bottom", "m", 7, -1},
      {"Hook/Height", "m", 6, -1},
      {"Hook/Load", "kN", 14, -1},
      {"Weight on Bit", "kN", 15, -1},
      {"Gas/Total Hydrocarbon", "%", 5, -1},
      {"Returns/Flow", "%", 16, -1},
      {"Drilling Time/Last Metre", "min", 12, -1},
      {"Drilling Time/This Metre", "min", 13, -1},
      {"Status/Auto", "", -1, 0},
      {"Status/Hook Loaded", "", -1, 1},
      {"Status/Pump On", "", -1, 2},
      {"Status/Printing", "", -1, 3},
      {"Status/Beeper", "", -1, 4},
      {"Status/Drilling", "", -1, 5},
  }};
  return kMetrics;
}

NodeReadings read_node(const State& st) {
  NodeReadings r;
  const auto& metrics = node_metrics();
  for (size_t k = 0; k < metrics.size(); ++k) {
    const NodeMetric& m = metrics[k];
    r[k] = m.yyy >= 0 ? label_text(st.YT[m.yyy], st.YYY[m.yyy]) : ((st.ZT >> m.status_bit) & 1 ? "1" : "0");
  }
  return r;
}

void add_node_metrics(Payload& payload, const State& st, uint64_t timestamp_ms, const NodeReadings* last) {
  const auto& metrics = node_metrics();
  const NodeReadings now = last ? read_node(st) : NodeReadings{};
  for (size_t k = 0; k < metrics.size(); ++k) {
    if (last && now[k] == (*last)[k]) continue;
    const NodeMetric& d = metrics[k];
    Metric& m = add_metric(payload, d.name, timestamp_ms);
    if (!last) m.set_datatype(d.yyy >= 0 ? pb::Payload_DataType_Float : pb::Payload_DataType_Boolean);
    if (d.yyy >= 0) {
      const float v = st.YYY[d.yyy];
      if (std::isfinite(v)) {
        m.set_float_value(v);
      } else {
        m.set_is_null(true);
      }
      if (!last) set_unit(m, d.unit);
    } else {
      m.set_boolean_value((st.ZT >> d.status_bit) & 1);
    }
  }
}

}  // namespace kvr::sparkplug
