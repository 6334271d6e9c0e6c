// SPDX-License-Identifier: MIT

// The commands a host application sends the edge node (NCMD). One is
// obeyed: "Node Control/Rebirth" set true, which asks for the births
// again. Anything else a command asks — another metric, a rebirth set
// false or of another type, a payload that is not a Sparkplug payload, one
// too long to read — is not obeyed, and the verdict says what it was, in
// one printable line, for the installer's log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kvr::sparkplug {

// Longer command payloads are not read at all.
inline constexpr size_t kMaxCommandBytes = 64 * 1024;

struct CommandVerdict {
  bool rebirth = false;
  // What else the command asked, or why it could not be read; empty when
  // it asked nothing else. At most 200 bytes, one line.
  std::string ignored;
};

// `payload_bytes` is the length as sent: a payload longer than
// kMaxCommandBytes is judged by its length alone (`payload` is then empty).
CommandVerdict judge_command(std::span<const uint8_t> payload, size_t payload_bytes);

}  // namespace kvr::sparkplug
