// SPDX-License-Identifier: MIT

// Positions as the instrument counts them: 32-bit counts of 0.00001 m, up
// to the instrument's limit of 6000 m, and the index of the 0.1 m step (the
// history record) a depth stands in.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "shared/truncate.h"

namespace kvr {

inline constexpr double kDepthUnitsPerMetre = 100000.0;
// 6000 m: the deepest position the instrument keeps, shows and records.
inline constexpr int32_t kMaxDepthUnits = 600000000;

// A position held at the limit: never deeper than 6000 m, and saturating
// rather than wrapping at the low end of the 32-bit range.
constexpr int32_t held_at_limit(int64_t units) {
  return static_cast<int32_t>(std::clamp<int64_t>(units, std::numeric_limits<int32_t>::min(), kMaxDepthUnits));
}

// A position in metres as the panel, the history and the curve take it:
// single precision, 6000.0 above the limit.
inline float depth_metres(int32_t units) {
  if (units > kMaxDepthUnits) return 6000.0f;
  return static_cast<float>(units / kDepthUnitsPerMetre);
}

// The whole 0.1 m steps of a depth given in metres (single precision), as a
// 16-bit record index: the rule of the sampling cycle, the lag depth and the
// history load alike.
constexpr uint16_t depth_index(float metres) { return trunc_u16(static_cast<double>(metres) * 10.0); }

}  // namespace kvr
