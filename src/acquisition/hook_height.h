// SPDX-License-Identifier: MIT

// Hook height from the drawworks encoder: the hook counter HHH is turned
// into metres through the calibration table JCBM (JCBM[i] is the counter
// with the hook at i metres, i = 0 … 35), by linear interpolation between
// neighbouring entries and by continuing the end slopes outside the table.
//
// A table whose JCBM[1] is 0 counts as not calibrated: every count is 0 m.
//
// Tables the interpolation cannot serve are given a defined, finite height
// instead of a division by zero:
//   * last two entries equal (no slope above the table): every count above
//     JCBM[35] is held at 35 m, and GETHHH of any height above 35 m gives
//     JCBM[35], so the two directions still agree;
//   * first entry above 0 (only a calibration file can bring one in): the
//     counts 1 … JCBM[0] lie below the table's 0 m mark and are held at
//     0 m, which meets the slope through the origin used for counts ≤ 0.
// A table that decreases somewhere is used as it stands (the search takes
// the first entry that reaches the count), so the result stays finite.
//
// GETGG works in double precision on the exact count differences, so no
// table, however odd, can overflow it, and it never returns NaN or an
// infinity.
#pragma once

#include <cstdint>

#include "shared/state.h"

namespace kvr {

// Count → hook height in metres (stored by callers as single precision).
double GETGG(const State& st, int32_t HHH);

// Hook height in metres → count, truncated toward zero, before it is held
// to 32 bits: the count an entered height asks for, which may not fit.
double hook_count(const State& st, float GG);

// Hook height in metres → count, truncated toward zero; saturates at the
// 32-bit limits for heights no table can reach.
int32_t GETHHH(const State& st, float GG);

}  // namespace kvr
