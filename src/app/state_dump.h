// SPDX-License-Identifier: MIT

// The shared state as one JSON object, for automation and tests.
#pragma once

#include <string>

#include "shared/state.h"

namespace kvr {

// Floats with 9 significant digits (non-finite values as null), integers
// as integers. `iovalue` is the board driver's output shadow, `passes` the
// poll passes made since start (their rate can be read from outside).
std::string state_json(const State& st, uint16_t iovalue, long passes);

}  // namespace kvr
