// SPDX-License-Identifier: MIT

#include "sim/sensor_codes.h"

#include <algorithm>
#include <cmath>

#include "shared/state.h"

namespace kvr::sim {

// Inverts the row's linear scaling, rounding before it clips: with lower 0, upper 10 and zero 0, 5
// gives 1024 and -10 gives 4096, clipped to 4095.
uint16_t code_for_value(double value, const std::array<float, 3>& range_row) {
  const double upper = range_row[ad::kUpper], lower = range_row[ad::kLower], zero = range_row[ad::kZero];
  const double span = upper - lower;
  // A NaN would pass through the clamp and make the cast undefined.
  if (span == 0.0 || !std::isfinite(value)) return 2048;
  const double code = std::round(2048.0 - (value - lower - zero) * 2048.0 / span);
  return static_cast<uint16_t>(std::clamp(code, 0.0, 4095.0));
}

}  // namespace kvr::sim
