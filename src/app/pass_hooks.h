// SPDX-License-Identifier: MIT

// What every host pass of the kvr program does beside the instrument's own
// work, in this order: the rig simulator moves on, the emulated board's
// beeper sounds, the automation script runs what is due, and a closed
// window ends the program as the right mouse button does.
#pragma once

#include "app/backends.h"
#include "app/script.h"
#include "operator/instrument.h"

namespace kvr {

void add_pass_hooks(Instrument& inst, Backends& backends, ScriptRunner& runner);

}  // namespace kvr
