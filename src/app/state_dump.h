// The shared state as one JSON object, for automation and tests.
#pragma once

#include <string>

#include "shared/state.h"

namespace kvr {

// Floats with 9 significant digits (non-finite values as null), integers
// as integers. `iovalue` is the board driver's output shadow.
std::string state_json(const State& st, uint16_t iovalue);

}  // namespace kvr
