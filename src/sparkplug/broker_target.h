// SPDX-License-Identifier: MIT

// Where the Sparkplug edge node publishes, as the installer writes it on
// the command line (--sparkplug) or in the settings file (sparkplug = …):
//   mqtt://HOST[:PORT]    MQTT over plain TCP (port 1883 unless given)
//   mqtts://HOST[:PORT]   MQTT over TLS, the broker's certificate checked
//                         (port 8883 unless given)
//   off                   no edge node (overrides one set in the settings)
// HOST is a name or an address; an IPv6 address goes in brackets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvr::sparkplug {

struct BrokerTarget {
  bool off = true;
  bool tls = false;
  std::string host;
  uint16_t port = 0;
  // The target as the installer would write it: "mqtts://broker:8883".
  std::string describe() const;
};

inline constexpr uint16_t kPlainPort = 1883;
inline constexpr uint16_t kTlsPort = 8883;

// Parses a target. nullopt with one line in `error` when malformed.
std::optional<BrokerTarget> parse_broker_target(std::string_view text, std::string& error);

// Whether a text may be a group or edge node id: the parts of every topic
// the node publishes on, so never empty, at most 64 bytes, and none of the
// MQTT topic's own characters ('/', '+', '#') nor control characters.
bool is_sparkplug_id(std::string_view id);

}  // namespace kvr::sparkplug
