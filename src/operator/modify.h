// SPDX-License-Identifier: MIT

// The common settings editor "常用参数设置": the five values a driller
// changes during work (single-joint length, lag time, bit position, height
// of the bit above bottom, hook height), edited on copies taken when it
// opens. Only the lag time reaches "system.dat"; the others go to the
// measured values and the depth state.
#pragma once

#include "operator/settings_screen.h"

namespace kvr {

// Runs the editor until a main-menu code comes back, then redraws the
// measurement panel.
void modify(SettingsScreen& s);

}  // namespace kvr
