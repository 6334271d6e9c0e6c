// SPDX-License-Identifier: MIT

// The standing notice of each alarm that is raised: its name (and whether
// the operator has acknowledged it) in the title, its value and the limit
// it crossed in the prompt, e.g. "总烃报警" / "2.61% 上限2.50%". The value is
// that of the latest sampling pass, so the notice follows it while it
// stands.
#pragma once

#include <vector>

#include "acquisition/alarms.h"
#include "operator/notices.h"

namespace kvr {

std::vector<Notices::Text> alarm_notices(const std::vector<Alarms::Active>& active);

}  // namespace kvr
