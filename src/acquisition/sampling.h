// SPDX-License-Identifier: MIT

// The sampling cycle SAMP: the instrument's heartbeat, run by the key wait
// on every pass and by the printer wait on every poll. Each call measures
// the time since the previous one on the clock's monotonic reading (a time
// of day that is set or jumps must not add or lose drilling time), reads
// the board, scales the readings, moves the hook counter, bit position and
// hole depth, decides whether the rig is drilling, accumulates drilling time
// and gas peaks, hands each new 0.1 m step to the history with the
// per-interval values and the report snapshot, and ends with the lag-depth
// step.
//
// The first hand-off after start-up (the depth index read from CMOS differs
// from the initial 0) resumes a step that was already recorded before the
// restart: it does not write that record again, which would replace the
// step's drilling time, gas peak and lag depth with the zeros of a fresh
// start, nor freeze a second report for it. A step whose record never
// reached the history (the power went between the depth's hand-off to CMOS
// and the record write) is written. Everything else of the hand-off (the
// curve position, the lag pointer, the interval sum) runs as usual.
//
// Weight on bit is the off-bottom hook load XZ (the string weight, taken
// while the bit is 0.3–0.5 m above bottom) less the hook load; while no
// string weight is known it is 0. Each off-bottom reading is handed on when
// it ends (off_bottom_load_read), so that a restart knows the string weight.
//
// Status bits 1–4 go to CMOS byte 119 when they changed, and at the end of
// every call the CMOS store hands its changed bytes over once a second of
// the clock and flushes them at most about once a second of wall time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "acquisition/alarms.h"
#include "acquisition/depth.h"
#include "acquisition/lag_depth.h"
#include "acquisition/pm515.h"
#include "history/history_store.h"
#include "platform/clock.h"
#include "settings/cmos_store.h"
#include "shared/state.h"

namespace kvr {

class Sampler {
 public:
  // Settling count of every conversion.
  static constexpr int32_t kSettle = 1000;

  Sampler(State& st, Pm515& board, Clock& clock, DepthTracker& depth, LagDepth& lag, HistoryStore& history,
          CmosStore& cmos)
      : st_(st), board_(board), clock_(clock), depth_(depth), lag_(lag), history_(history), cmos_(cmos) {}

  void SAMP();

  // Sensor scaling with row r of AD: (2048 − code) × (upper − lower) / 2048
  // + lower + zero, in single precision, 2048 − code as a 16-bit integer.
  static float scale(const State& st, int r, uint16_t code);

  // A string weight known from before the start (the last off-bottom
  // reading of the previous run).
  void set_off_bottom_load(float kN);
  // Called with XZ each time an off-bottom reading ends.
  std::function<void(float)> off_bottom_load_read;

  // State kept from call to call (the cycle's own, all 0 at start).
  std::optional<int64_t> lstlll;  // monotonic reading of the previous call, hundredths
  int32_t lstdd1 = 0;             // counter 1 reading of the previous call
  int32_t lstdd2 = 0;             // counter 0 reading of the previous call
  uint16_t lstjs = 0;             // depth index of the last step handled
  // False until the first call: the first step hand-off after start-up
  // resumes the step the instrument stood at when it was switched off.
  bool sampled_before = false;
  float QTFZ = 0.0f;  // gas peak since the last 0.1 m step
  float JGFZ = 0.0f;  // gas peak since the last interval boundary
  float XZ = 0.0f;    // off-bottom hook load (kN)
  bool XZ_known = false;

  // Told, in turn, the index of each new record right after it was handed
  // to the history store (the real-time feeds send it on). They run inside
  // the cycle and must not wait.
  std::vector<std::function<void(uint16_t record_index)>> record_written;

  // The alarms on the stored limits, when they are switched on: judged at
  // the end of every call, their pattern on the beeper at its start. Null:
  // nothing of them is done.
  Alarms* alarms = nullptr;

 private:
  void step_hand_off(uint16_t tmp, bool resuming);
  // 5: the hook load, the string weight and the weight on bit.
  void weigh();
  bool off_bottom_ = false;  // the previous call took an off-bottom reading
  // XXX9, or 10 should it be 0 (its setters never leave it 0).
  uint16_t interval() const;

  State& st_;
  Pm515& board_;
  Clock& clock_;
  DepthTracker& depth_;
  LagDepth& lag_;
  HistoryStore& history_;
  CmosStore& cmos_;
};

}  // namespace kvr
