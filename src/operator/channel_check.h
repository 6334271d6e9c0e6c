// SPDX-License-Identifier: MIT

// The channel check screen: every A/D channel, counter and digital input
// of the PM515, live and unconverted, for wiring up and checking sensors.
// It draws over the measurement panel while the main menu stays live;
// sampling goes on underneath because the screen waits through geth.
#pragma once

#include "acquisition/pm515.h"
#include "operator/event_poll.h"
#include "operator/panel.h"
#include "shared/state.h"
#include "ui/kit.h"

namespace kvr {

// Runs the screen until it is left: during the analogue scan by any code
// the main menu passes on as non-zero, at the end of a pass only by one of
// the main-menu key codes KP (the code is consumed, its command not run).
// The tick is 0.1 s while the screen is open and 1 s again afterwards; the
// measurement panel is redrawn on leaving.
void CHECK(State& st, ui::Kit& kit, Pm515& board, EventPoll& poll, ui::ButtonMenu& menu, Panel& panel);

}  // namespace kvr
