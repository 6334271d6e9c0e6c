// SPDX-License-Identifier: MIT

#include "acquisition/lag_depth.h"

#include "shared/depth_units.h"

namespace kvr {
namespace {

// A usable step time: a failed read, a negative value or NaN counts as 0.
float usable(float v, int16_t error) { return error != 0 || !(v >= 0.0f) ? 0.0f : v; }

// Lag depth at the start of record j: (j − 1) / 10 m.
double record_start_m(uint16_t j) { return (static_cast<int32_t>(j) - 1) / 10.0; }

}  // namespace

float LagDepth::drilling_time(uint16_t j) {
  float v = 0.0f;
  history_.loaddata(0, j, &v);
  return usable(v, history_._ErrorNo);
}

float LagDepth::added_time(uint16_t j) {
  float v = 0.0f;
  history_.load_added_time(j, &v);
  return usable(v, history_._ErrorNo);
}

void LagDepth::cdjs() {
  st_.YYY[yyy::kHoleDepth] = depth_.GETJS();
  const uint16_t n = depth_index(st_.YYY[yyy::kHoleDepth]);
  float sum = 0.0f;
  uint16_t i = 0;
  for (; i < kMaxWalk; ++i) {
    const auto j = static_cast<uint16_t>(n - i);
    const float tztt = added_time(j);
    const float tt = drilling_time(j);
    sum = tt + tztt + sum;
    if (sum > st_.XXX[xxx::kLagTime]) break;
    if (i >= n) break;
  }
  st_.cdTM = sum - st_.XXX[xxx::kLagTime];
  st_.lstcd = static_cast<uint16_t>(n - i);
  if (st_.lstcd != 0) {
    st_.YYY[yyy::kLagDepth] = static_cast<float>(record_start_m(st_.lstcd));
    known = true;
  }
}

void LagDepth::step(float DTT, uint16_t tmp) {
  const bool pump = st_.ZT & zt::kPumpOn;
  const bool drilling = st_.ZT & zt::kDrilling;
  const float LSTCDTM = st_.cdTM;
  // Once the pointer has passed the current depth index, only drilling
  // (which makes new history) moves it on.
  if (st_.lstcd <= tmp ? pump : drilling) st_.cdTM += DTT;
  if (drilling) {
    TZSJ = 0.0f;
  } else if (pump) {
    TZSJ += st_.cdTM - LSTCDTM;
  }
  if (!pump || st_.lstcd > tmp) return;

  const float ADDtt = added_time(st_.lstcd);
  const float cdtt = drilling_time(st_.lstcd);
  const float s = cdtt + ADDtt;
  if (s <= st_.cdTM) {
    st_.cdTM -= s;
    ++st_.lstcd;
  }
  if (s > 0.001 && st_.cdTM >= 0.0f && s > st_.cdTM && st_.lstcd != 0) {
    st_.YYY[yyy::kLagDepth] = static_cast<float>(st_.cdTM * 0.1 / s + record_start_m(st_.lstcd));
    known = true;
  }
}

}  // namespace kvr
