// SPDX-License-Identifier: MIT

// What the commands of an automation script act on in the kvr program: the
// disk's commands on the fault layer beneath every file, the program's on
// its board, printer, medium, screen, state and rig simulator.
#pragma once

#include <string>

#include "app/backends.h"
#include "app/script.h"
#include "operator/instrument.h"

namespace kvr {

// The targets before the program opens its first file: the disk's
// commands alone, which need nothing of the program, so that a power cut
// at T = 0 is armed before any file is opened.
ScriptTargets disk_targets();

// Every target of a script run by the instrument. A power cut the disk
// commands arm lets the rig save its state first.
ScriptTargets script_targets(Instrument& inst, Backends& backends);

}  // namespace kvr
