// SPDX-License-Identifier: MIT

// Float → integer truncation toward zero, defined for every input.
// A parameter file or a CMOS cell can hold any bit pattern, so the
// conversions the instrument makes must never be undefined behaviour:
//   NaN → 0; +inf and values ≥ 2^31 → INT32_MAX; −inf and values < −2^31 →
//   INT32_MIN; everything else truncates toward zero.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace kvr {

constexpr int32_t trunc32(double v) {
  if (v != v) return 0;
  if (v >= 2147483648.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483649.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// The low 16 bits of the truncated value, where the instrument takes a
// result "as 16-bit unsigned".
constexpr uint16_t trunc_u16(double v) { return static_cast<uint16_t>(static_cast<uint32_t>(trunc32(v))); }

}  // namespace kvr
