// SPDX-License-Identifier: MIT

// All text the instrument shows or prints is GB2312. Sources are written
// in UTF-8 for the people who read them; these helpers convert at the edge.
#pragma once

#include <string>
#include <string_view>

namespace kvr {

// UTF-8 → GB2312 (EUC-CN bytes). Characters outside GB2312 become '?'.
std::string gb(std::string_view utf8);

// GB2312 → UTF-8, for messages on the console and for tests.
std::string utf8_from_gb(std::string_view gb2312);

}  // namespace kvr
