// SPDX-License-Identifier: MIT

// The shared state as one JSON object, for automation and tests.
#pragma once

#include <string>

#include "acquisition/alarms.h"
#include "shared/state.h"

namespace kvr {

// Floats with 9 significant digits (non-finite values as null), integers
// as integers. `iovalue` is the board driver's output shadow, `passes` the
// poll passes made since start (their rate can be read from outside).
// With the alarms switched on, `alarms` lists those raised now, each with
// its name, state ("raised", or "acknowledged" once the operator has),
// value and limit: [{"alarm":"gas","state":"raised","value":2.61,
// "limit":2.5}]; without them the key is left out.
std::string state_json(const State& st, uint16_t iovalue, long passes, const Alarms* alarms = nullptr);

}  // namespace kvr
