// SPDX-License-Identifier: MIT

// The edge node's own metrics: what the panel shows (the eight figures of
// both display sets, hook height, hook load and return flow among them)
// and the six status lamps, under the names the README lists, each with
// its unit. Births carry them all; data messages carry those whose value
// changed as the panel shows it (to its decimals), so that sensor noise
// below the panel's resolution sends nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "shared/state.h"
#include "sparkplug/metrics.h"

namespace kvr::sparkplug {

// The birth and death certificates' session number, and the command a
// host application may send (the only one obeyed).
inline constexpr const char* kBdSeqMetric = "bdSeq";
inline constexpr const char* kRebirthMetric = "Node Control/Rebirth";

struct NodeMetric {
  const char* name;
  const char* unit;  // empty for a status lamp
  int yyy;           // the value YYY[yyy]; -1 for a status lamp
  int status_bit;    // the lamp, bit of ZT; -1 for a value
};

inline constexpr size_t kNodeMetrics = 17;
const std::array<NodeMetric, kNodeMetrics>& node_metrics();

// Each metric as the panel shows it (a figure to its decimals, a lamp as
// "1" or "0"): two readings differ exactly where a data message is due.
using NodeReadings = std::array<std::string, kNodeMetrics>;
NodeReadings read_node(const State& st);

// Adds the node's metrics to a payload: all of them with datatype and unit
// (a birth), or only those whose reading differs from `last` (data). A
// figure that is not a number goes out as null.
void add_node_metrics(Payload& payload, const State& st, uint64_t timestamp_ms, const NodeReadings* last);

}  // namespace kvr::sparkplug
