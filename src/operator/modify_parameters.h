// SPDX-License-Identifier: MIT

// The system parameter editor "系统参数设置": the twenty parameters before
// the spare ones (XXX up to xxx::kThermalSensor) and the first eight
// measured values (YYY up to yyy::kAboveBottom) as a grid of value buttons.
// It is also where the operator sets the date and time (the fields
// XXX[xxx::kDateField] yymmdd and XXX[xxx::kTimeField] hhmmss, filled from
// the clock on opening). Every accepted parameter goes to "system.dat" at
// once; of the measured values only hole depth, bit position and hook
// height may be changed, and they go to the depth state, never to the file.
#pragma once

#include "operator/settings_screen.h"

namespace kvr {

// Runs the editor until a main-menu code comes back, then redraws the
// measurement panel.
void modify_parameters(SettingsScreen& s);

}  // namespace kvr
