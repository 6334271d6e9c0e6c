// SPDX-License-Identifier: MIT

// Outside text quoted in a message: a one-line message must stay one line
// and must not drive the terminal, whatever an argument, a script or a
// settings file holds. Control characters (below 0x20, and 0x7F) become
// \xNN; everything else is kept, GB2312 and UTF-8 included.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace kvr {

inline std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace kvr
