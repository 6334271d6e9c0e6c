// SPDX-License-Identifier: MIT

// A request from outside the program to stop: SIGTERM (systemctl stop, the
// computer shutting down), SIGINT (Ctrl+C) or SIGHUP (the terminal gone).
// The program takes it at its next wait step, where the window's close
// request is taken too, and ends as the operator's right button ends it:
// everything kept in memory goes to its files first.
#pragma once

namespace kvr {

// From now on the three signals ask the program to stop instead of ending
// it. A second one, while the first is being seen to, ends the program at
// once by that signal, as if it had never been watched.
void watch_stop_signals();

// The name of the signal that asked the program to stop ("SIGTERM"), or
// nullptr while none has.
const char* stop_requested();

}  // namespace kvr
