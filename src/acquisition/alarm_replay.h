// SPDX-License-Identifier: MIT

// The alarm rules replayed over a stored history (kvr-export --alarms), so
// that a mud logger can tune the limits on the last well: the same rules
// as the live instrument's (alarm_rules.h), fed one look per 0.1 m record
// instead of one per sampling pass.
//
// A record is the moment its step was handed to the history: the gas is
// the step's peak, the return flow and the weight on bit those of the
// hand-off, and the rig was drilling (records are written as the hole
// deepens), so the pump lamp counts as on and the drilling bit as set. The
// time between two looks is the record's drilling time: the replay's clock
// runs while the bit drills, as the history knows it. A record never
// written (six zeros) is a gap in which nothing is judged: the returns
// start again after it as after a stop of the pumps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "acquisition/alarm_rules.h"
#include "history/history_export.h"

namespace kvr {

struct ReplayedEvent {
  uint32_t record = 0;  // the record (hole depth record / 10 m) it happened at
  float lag_depth_m = 0.0f;
  AlarmEvent event;
};

std::vector<ReplayedEvent> replay_alarms(const HistoryExtract& history, const AlarmLimits& limits);

// CSV: the header row "hole_depth_m,lag_depth_m,event,alarm,value,limit,unit"
// and one row per event; a value that is not a number is an empty cell.
std::string replay_csv(const std::vector<ReplayedEvent>& events);

}  // namespace kvr
