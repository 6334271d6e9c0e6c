// SPDX-License-Identifier: MIT

// What every host pass of the kvr program does beside the instrument's own
// work, in this order: a closed window or a request to stop (SIGTERM,
// SIGINT, SIGHUP) ends the program as the right mouse button does, the rig
// simulator moves on, the emulated board's beeper sounds, and the
// automation script runs what is due.
#pragma once

#include "app/backends.h"
#include "app/feeds.h"
#include "app/script.h"
#include "operator/instrument.h"

namespace kvr {

void add_pass_hooks(Instrument& inst, Backends& backends, ScriptRunner& runner, Feeds& feeds);

// The end of a run, however it was asked for: the instrument's shut-down
// (everything it keeps goes to its files), the feeds' goodbyes, the rig's
// state, the window closed.
void end_run(Instrument& inst, Backends& backends, Feeds& feeds);

}  // namespace kvr
