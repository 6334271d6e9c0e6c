// SPDX-License-Identifier: MIT

// The automatic rules that set the pump-on and hook-loaded status bits from
// the return flow and the hook load while the instrument is in auto mode.
#pragma once

#include "shared/state.h"

namespace kvr {

// In auto mode (zt::kAuto), in this order and with strict comparisons:
//   return flow YYY[yyy::kReturnFlow] above XXX[xxx::kPumpOnUpper] sets the
//   pump bit (zt::kPumpOn), below XXX[xxx::kPumpOnLower] clears it; hook
//   load YYY[yyy::kHookLoad] above XXX[xxx::kHookLoadUpper] sets the
//   hook-loaded bit (zt::kHookLoaded), below XXX[xxx::kHookLoadLower] clears
//   it. Between its two thresholds a bit keeps its state. Thresholds set the
//   wrong way round let both rules of a pair fire, and the clearing rule,
//   coming second, wins. A pump switched on here gets no joint addition:
//   that belongs to the pump button. Outside auto mode nothing changes.
void auto_rules(State& st);

}  // namespace kvr
