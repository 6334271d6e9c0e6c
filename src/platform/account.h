// SPDX-License-Identifier: MIT

// The account the program runs as, for checks of who owns a file.
#pragma once

#include <cstdint>

namespace kvr {

// The user id the program's file accesses are made with (the effective one).
uint32_t running_user_id();

}  // namespace kvr
