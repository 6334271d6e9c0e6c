// SPDX-License-Identifier: MIT

// The edge node's own metrics: what the panel shows (the eight figures of
// both display sets, hook height, hook load and return flow among them),
// the six status lamps and, when the alarms are switched on, the state of
// each alarm (active, acknowledged), under the names docs/fleet.md lists,
// each figure with its unit. Births carry them all; data messages carry
// those whose value changed as the panel shows it (to its decimals), so
// that sensor noise below the panel's resolution sends nothing. Without
// the alarms their metrics are left out altogether: a host is never told
// "no alarm" by an instrument that does not watch for them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "acquisition/alarms.h"
#include "shared/state.h"
#include "sparkplug/metrics.h"

namespace kvr::sparkplug {

// The birth and death certificates' session number, and the command a
// host application may send (the only one obeyed).
inline constexpr const char* kBdSeqMetric = "bdSeq";
inline constexpr const char* kRebirthMetric = "Node Control/Rebirth";

struct NodeMetric {
  enum class Source : uint8_t {
    kFigure,             // Float: the value YYY[index], in `unit`
    kLamp,               // Boolean: the status bit `index` (a zt:: mask) of ZT
    kAlarmActive,        // Boolean: alarm AlarmKind(index) is raised now
    kAlarmAcknowledged,  // Boolean: it is raised and the operator has acknowledged it
  };
  const char* name;
  Source source;
  int index;
  const char* unit = "";  // a figure's; empty for the others
};

inline constexpr size_t kNodeMetrics = 25;
const std::array<NodeMetric, kNodeMetrics>& node_metrics();

// The metrics a node reports: with the alarms (nullptr: switched off,
// their metrics left out).
bool reported(const NodeMetric& m, const Alarms* alarms);

// Each metric as the panel shows it (a figure to its decimals, a lamp or
// an alarm's state as "1" or "0", empty for one not reported): two readings
// differ exactly where a data message is due.
using NodeReadings = std::array<std::string, kNodeMetrics>;
NodeReadings read_node(const State& st, const Alarms* alarms);

// Adds the node's metrics to a payload: all of them that are reported,
// with datatype and unit (a birth), or only those whose reading differs
// from `last` (data). A figure that is not a number goes out as null.
void add_node_metrics(Payload& payload, const State& st, const Alarms* alarms, uint64_t timestamp_ms,
                      const NodeReadings* last);

}  // namespace kvr::sparkplug
