// SPDX-License-Identifier: MIT

#include "wits/wits_target.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include "shared/port_number.h"
#include "shared/printable.h"

namespace kvr::wits {
namespace {

// Refuses the empty string, spaces, control characters and DEL. The cast matters where char is
// signed: without it bytes from 0x80 up would be negative and refused as well.
bool plain_text(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
  return !s.empty();
}

}  // namespace

bool is_supported_baud(int baud) {
  static constexpr std::array<int, 8> kRates = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
  for (int r : kRates)
    if (r == baud) return true;
  return false;
}

// An address holding a colon is bracketed, so the text can be read back by parse_target: "::1"
// with port 5000 gives "tcp:[::1]:5000".
std::string Target::describe() const {
  switch (kind) {
    case Kind::kTcp:
      return "tcp:" + (address.find(':') != std::string::npos ? "[" + address + "]" : address) + ":" +
             std::to_string(port);
    case Kind::kSerial:
      return "serial:" + device + ":" + std::to_string(baud);
    case Kind::kOff:
      break;
  }
  return "off";
}

std::optional<HostPort> parse_host_port(std::string_view text) {
  // The last colon separates the port, since a bracketed IPv6 address has colons of its own.
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host = text.substr(0, colon);
  const auto port = parse_port(text.substr(colon + 1));
  if (!port) return std::nullopt;
  // The size test keeps a lone "[" or "]" from counting as a pair. "[]" passes here but leaves an
  // empty host, which plain_text refuses below.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string_view::npos) {
    return std::nullopt;  // an IPv6 address must be bracketed
  }
  if (!plain_text(host) || host.find_first_of("[]") != std::string_view::npos) return std::nullopt;
  return HostPort{std::string(host), *port};
}

// `error` is written only on failure, so callers should read it only after a nullopt.
std::optional<Target> parse_target(std::string_view text, std::string& error) {
  Target t;
  if (text == "off") return t;
  if (text.substr(0, 4) == "tcp:") {
    const std::string_view rest = text.substr(4);
    t.kind = Target::Kind::kTcp;
    if (const auto port = parse_port(rest)) {
      t.address = kDefaultListenAddress;
      t.port = *port;
      return t;
    }
    if (const auto hp = parse_host_port(rest)) {
      t.address = hp->host;
      t.port = hp->port;
      return t;
    }
    error = "invalid WITS target '" + printable(text) + "' (expected tcp:[ADDRESS:]PORT, PORT 1-65535)";
    return std::nullopt;
  }
  if (text.substr(0, 7) == "serial:") {
    std::string_view rest = text.substr(7);
    t.kind = Target::Kind::kSerial;
    t.baud = kDefaultBaud;
    // A trailing ":digits" is the baud rate; device names themselves may
    // hold colons (/dev/serial/by-path/…:1.0-port0).
    if (const size_t colon = rest.rfind(':'); colon != std::string_view::npos) {
      const std::string_view tail = rest.substr(colon + 1);
      // Only an all-digit tail is a baud rate: "/dev/ttyS0:19200" is split, but "1.0-port0" stays
      // in the device name.
      if (!tail.empty() && tail.find_first_not_of("0123456789") == std::string_view::npos) {
        // More than seven digits become 0, an unsupported rate, so atoi never sees a number too
        // large for int.
        const int baud = tail.size() <= 7 ? std::atoi(std::string(tail).c_str()) : 0;
        if (!is_supported_baud(baud)) {
          error = "invalid baud rate '" + printable(tail) +
                  "' for the WITS serial line (1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200)";
          return std::nullopt;
        }
        t.baud = baud;
        rest = rest.substr(0, colon);
      }
    }
    // Checked after the baud rate is cut off, so the path itself must be absolute and longer than
    // "/".
    if (rest.size() < 2 || rest.front() != '/' || !plain_text(rest)) {
      error = "invalid WITS target '" + printable(text) +
              "' (expected serial:DEVICE[:BAUD], DEVICE a path such as /dev/ttyS0)";
      return std::nullopt;
    }
    t.device = std::string(rest);
    return t;
  }
  error = "invalid WITS target '" + printable(text) + "' (expected tcp:[ADDRESS:]PORT, serial:DEVICE[:BAUD] or off)";
  return std::nullopt;
}

std::optional<double> parse_interval(std::string_view text) {
  const std::string s(text);
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // Requiring a leading digit shuts out what strtod would otherwise take: leading blanks, signs,
  // "nan" and "inf". Comparing `end` refuses trailing text such as "5s", and the finite test
  // catches overflow such as "1e999".
  if (s.empty() || s[0] < '0' || s[0] > '9' || end != s.c_str() + s.size() || !std::isfinite(v) || v < 0.1 ||
      v > 3600.0)
    return std::nullopt;
  return v;
}

std::optional<int> parse_sidetrack(std::string_view text) {
  // Five digits at most keeps atoi within int (99999), leaving the range test below to refuse
  // 32768 and up. Leading zeros count towards the five.
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  const int v = std::atoi(std::string(text).c_str());
  if (v > 32767) return std::nullopt;
  return v;
}

}  // namespace kvr::wits
