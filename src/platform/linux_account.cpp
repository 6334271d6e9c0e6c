// SPDX-License-Identifier: MIT

#include <unistd.h>

#include "platform/account.h"

namespace kvr {

uint32_t running_user_id() { return static_cast<uint32_t>(::geteuid()); }

}  // namespace kvr
