// SPDX-License-Identifier: MIT

// Where the real-time feed goes and how often, as the installer writes it
// on the command line (--wits, --wits-interval) or in the settings file
// (wits = …, wits_interval = …), and the sidetrack number its records
// carry (wits_sidetrack = …). The target:
//   tcp:PORT               listen on the loopback interface only
//   tcp:ADDRESS:PORT       listen on ADDRESS (0.0.0.0: every interface;
//                          an IPv6 address in brackets, [::1]:5000)
//   serial:DEVICE[:BAUD]   a serial line, 8N1, no flow control (9600 baud
//                          unless BAUD is given)
//   off                    no feed (overrides a feed set in the settings)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvr::wits {

struct Target {
  enum class Kind { kOff, kTcp, kSerial };
  Kind kind = Kind::kOff;
  std::string address;  // tcp: the address listened on
  uint16_t port = 0;    // tcp
  std::string device;   // serial: the device path
  int baud = 9600;      // serial
  // The target as one short text for messages: "tcp:127.0.0.1:5000".
  std::string describe() const;
};

// The address a feed listens on when the target names none: the loopback
// interface, so that the feed reaches other machines only when the
// installer says so.
inline constexpr const char* kDefaultListenAddress = "127.0.0.1";
inline constexpr int kDefaultBaud = 9600;

// Parses a target. nullopt with one line in `error` when malformed.
std::optional<Target> parse_target(std::string_view text, std::string& error);

// "HOST:PORT" (HOST may be an IPv6 address in brackets). nullopt when
// malformed.
struct HostPort {
  std::string host;
  uint16_t port = 0;
};
std::optional<HostPort> parse_host_port(std::string_view text);

// The record 01 interval: seconds, from 0.1 to 3600. nullopt when it is not
// such a number.
std::optional<double> parse_interval(std::string_view text);
inline constexpr double kDefaultInterval_s = 5.0;

// The baud rates a serial feed may run at.
bool is_supported_baud(int baud);

// The sidetrack (hole section) number the records carry: a whole number
// from 0 (the original hole) to 32767, written with digits only. nullopt
// when it is not such a number.
std::optional<int> parse_sidetrack(std::string_view text);

}  // namespace kvr::wits
