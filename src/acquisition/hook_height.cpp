// SPDX-License-Identifier: MIT

#include "acquisition/hook_height.h"

#include <cmath>

#include "shared/truncate.h"

namespace kvr {

double GETGG(const State& st, int32_t HHH) {
  const auto& t = st.JCBM;
  if (t[1] == 0) return 0.0;
  const double count = HHH;
  if (HHH <= 0) return count / t[1];
  if (HHH > t[35]) {
    const double slope = static_cast<double>(t[35]) - t[34];
    if (slope == 0.0) return 35.0;
    return (count - t[35]) / slope + 35.0;
  }
  // Smallest i with JCBM[i] ≥ HHH. HHH ≤ JCBM[35] here, so one is found;
  // for i ≥ 1 the entry before it is below HHH, so the span is positive.
  int i = 0;
  while (t[i] < HHH) ++i;
  if (i == 0) return 0.0;  // 0 < HHH ≤ JCBM[0]: below the 0 m mark
  return (count - t[i - 1]) / (static_cast<double>(t[i]) - t[i - 1]) + (i - 1);
}

double hook_count(const State& st, float GG) {
  const auto& t = st.JCBM;
  const double g = GG;
  if (g <= 0.0) return std::trunc(t[1] * g);
  if (g > 35.0) return std::trunc((static_cast<double>(t[35]) - t[34]) * (g - 35.0) + t[35]);
  // 0 < GG ≤ 35, or NaN (which truncates to entry 0 with a zero fraction).
  const int32_t k = trunc32(g);
  if (k >= 35) return t[35];
  // Between two entries of the table: the sum lies between them, so it fits.
  return static_cast<double>(t[k]) + trunc32((static_cast<double>(t[k + 1]) - t[k]) * (g - k));
}

int32_t GETHHH(const State& st, float GG) { return trunc32(hook_count(st, GG)); }

}  // namespace kvr
