// SPDX-License-Identifier: MIT

// What the commands of an automation script act on in the kvr program: the
// disk's commands on the fault layer beneath every file, the program's on
// its board, printer, medium, screen, state and rig simulator.
#pragma once

#include <string>
#include <vector>

#include "app/backends.h"
#include "app/script.h"
#include "operator/instrument.h"

namespace kvr {

// Before the program opens its first file: when the script holds a disk
// command (disk faults, power cuts, the change log), the fault layer is put
// beneath every file the program will open and the power cuts at T = 0,
// taken out of `commands`, are armed there. A script without one leaves the
// files to the real backend alone.
void arm_disk_commands(const std::string& script, std::vector<ScriptCommand>& commands);

// Every target of a script run by the instrument. A power cut the disk
// commands arm lets the rig save its state first.
ScriptTargets script_targets(Instrument& inst, Backends& backends);

}  // namespace kvr
