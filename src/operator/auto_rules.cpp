// SPDX-License-Identifier: MIT

#include "operator/auto_rules.h"

#include "acquisition/depth.h"

namespace kvr {

void auto_rules(State& st) {
  if (!(st.ZT & zt::kAuto)) return;
  if (st.YYY[16] > st.XXX[5]) st.ZT |= zt::kPumpOn;
  if (st.YYY[16] < st.XXX[6]) st.ZT &= static_cast<uint8_t>(~zt::kPumpOn);
  if (st.YYY[14] > st.XXX[14]) st.ZT |= zt::kHookLoaded;
  if (st.YYY[14] < st.XXX[15]) st.ZT &= static_cast<uint8_t>(~zt::kHookLoaded);
}

}  // namespace kvr
