// SPDX-License-Identifier: MIT

// The machine's own name, for what names the rig to the outside (the
// Sparkplug edge node's default name).
#pragma once

#include <string>

namespace kvr {

// The host name the system gives; empty when it gives none.
std::string host_name();

}  // namespace kvr
