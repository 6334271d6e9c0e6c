// SPDX-License-Identifier: MIT

#include "operator/auto_rules.h"

#include "acquisition/depth.h"

namespace kvr {

// Latches two status bits from the latest readings.
void auto_rules(State& st) {
  if (!(st.ZT & zt::kAuto)) return;
  // Example: with limits 20 and 10, a flow of 15 fails both tests, so the pump bit stays as it
  // was.
  if (st.YYY[yyy::kReturnFlow] > st.XXX[xxx::kPumpOnUpper]) st.ZT |= zt::kPumpOn;
  if (st.YYY[yyy::kReturnFlow] < st.XXX[xxx::kPumpOnLower]) st.ZT &= static_cast<uint8_t>(~zt::kPumpOn);
  if (st.YYY[yyy::kHookLoad] > st.XXX[xxx::kHookLoadUpper]) st.ZT |= zt::kHookLoaded;
  if (st.YYY[yyy::kHookLoad] < st.XXX[xxx::kHookLoadLower]) st.ZT &= static_cast<uint8_t>(~zt::kHookLoaded);
}

}  // namespace kvr
