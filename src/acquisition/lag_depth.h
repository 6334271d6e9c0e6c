// SPDX-License-Identifier: MIT

// Lag depth: the depth from which the returns now at the surface came. A
// pointer into the history (lstcd, the record whose material arrives now)
// is moved on by pump time spent against each record's step time; cdTM is
// the pump time already spent inside that record.
//
// The step time of record j is its drilling time (field 0) plus its added
// time: the pump time without drilling of that step, which the history store
// keeps beside each record (YYY[yyy::kStopTime] when the record was written;
// 0 for records that have none). Either value counts as 0 when it is
// negative, not a number, or could not be read (the store's _ErrorNo set).
#pragma once

#include <cstdint>

#include "acquisition/depth.h"
#include "history/history_store.h"
#include "shared/state.h"

namespace kvr {

class LagDepth {
 public:
  // The walk back of cdjs never passes more records than this.
  static constexpr uint16_t kMaxWalk = 60000;

  LagDepth(State& st, DepthTracker& depth, HistoryStore& history) : st_(st), depth_(depth), history_(history) {}

  // Places the pointer from scratch: walks back from the current depth until
  // the lag time XXX[xxx::kLagTime] is used up (or record 0 is reached,
  // leaving cdTM negative by the pump time still to come).
  void cdjs();
  // End of every sampling cycle: spends DTT minutes of pump time, passes at
  // most one record, and keeps the stop time TZSJ. tmp is the call's depth
  // index.
  void step(float DTT, uint16_t tmp);

  // Pump time without drilling since drilling last stopped, in minutes.
  float TZSJ = 0.0f;
  // Whether YYY[yyy::kLagDepth] holds a lag depth placed since start-up
  // (before that it is only the 0 of a fresh start).
  bool known = false;

 private:
  float drilling_time(uint16_t j);
  float added_time(uint16_t j);

  State& st_;
  DepthTracker& depth_;
  HistoryStore& history_;
};

}  // namespace kvr
