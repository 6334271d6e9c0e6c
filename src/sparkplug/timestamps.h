// SPDX-License-Identifier: MIT

// Sparkplug timestamps: milliseconds since 1970-01-01 UTC.
#pragma once

#include <cstdint>

#include "shared/datetime.h"

namespace kvr::sparkplug {

// A date and time of the instrument's clock (local time) as a timestamp.
uint64_t epoch_ms(const DateTime& local);

// The computer's own clock now: when a message leaves.
uint64_t wall_epoch_ms();

}  // namespace kvr::sparkplug
