// SPDX-License-Identifier: MIT

// The automatic rules that set the pump-on and hook-loaded status bits from
// the return flow and the hook load while the instrument is in auto mode.
#pragma once

#include "shared/state.h"

namespace kvr {

// In auto mode (ZT bit 0), in this order and with strict comparisons:
//   return flow YYY[16] above XXX[5] sets the pump bit (ZT bit 2), below
//   XXX[6] clears it; hook load YYY[14] above XXX[14] sets the hook-loaded
//   bit (ZT bit 1), below XXX[15] clears it. Between its two thresholds a bit
//   keeps its state. Thresholds set the wrong way round let both rules of a
//   pair fire, and the clearing rule, coming second, wins. A pump switched on
//   here gets no joint addition: that belongs to the pump button. Outside
//   auto mode nothing changes.
void auto_rules(State& st);

}  // namespace kvr
