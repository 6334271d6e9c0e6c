// SPDX-License-Identifier: MIT

// A TCP port as an installer writes it in a feed's target: 1 to 65535 in
// decimal digits, nothing else (no sign, no blank, no leading "+").
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kvr {

inline std::optional<uint16_t> parse_port(std::string_view s) {
  if (s.empty() || s.size() > 5) return std::nullopt;
  unsigned v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v == 0 || v > 65535) return std::nullopt;
  return static_cast<uint16_t>(v);
}

}  // namespace kvr
