// SPDX-License-Identifier: MIT

// The sensor range settings "传感器量程设置": the whole range table AD[8][3]
// (upper, lower and zero values of the five analogue sensors, upper and
// lower values of the three alarm limits) typed cell by cell. The zero
// column of the alarm rows is shown but locked. Each accepted value goes
// to "system.dat" at once; the sampling cycle uses it from its next pass.
#pragma once

#include "operator/settings_screen.h"

namespace kvr {

// Runs the screen until a main-menu code comes back, then redraws the
// measurement panel.
void limit_adj(SettingsScreen& s);

}  // namespace kvr
