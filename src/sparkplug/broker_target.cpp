// SPDX-License-Identifier: MIT

#include "sparkplug/broker_target.h"

#include "shared/port_number.h"
#include "shared/printable.h"

namespace kvr::sparkplug {
namespace {

// Turns the installer's broker text into a BrokerTarget and back, and checks topic ids. The scheme
// settles TLS and the default port; the rest is split into host and port, at the closing bracket
// or else at the first colon, and the host is checked last, whichever way it was found.
bool plain_host(std::string_view s) {
  if (s.empty() || s.size() > 253) return false;
  for (char c : s)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f || c == '/' || c == '@' || c == '[' || c == ']' || c == '?' ||
        c == '#')
      return false;
  return true;
}

}  // namespace

std::string BrokerTarget::describe() const {
  if (off) return "off";
  // A parsed host can hold a colon only if it came in brackets, so they are put back here.
  const bool v6 = host.find(':') != std::string::npos;
  return std::string(tls ? "mqtts://" : "mqtt://") + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::optional<BrokerTarget> parse_broker_target(std::string_view text, std::string& error) {
  BrokerTarget t;
  if (text == "off") return t;
  const auto bad = [&] {
    error = "invalid Sparkplug broker '" + printable(text) +
            "' (expected mqtt://HOST[:PORT], mqtts://HOST[:PORT] or off; an IPv6 address in brackets)";
    return std::nullopt;
  };
  std::string_view rest;
  if (text.substr(0, 7) == "mqtt://") {
    rest = text.substr(7);
  } else if (text.substr(0, 8) == "mqtts://") {
    rest = text.substr(8);
    t.tls = true;
  } else {
    return bad();
  }
  t.off = false;
  t.port = t.tls ? kTlsPort : kPlainPort;
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  std::string_view host = rest;
  if (!rest.empty() && rest.front() == '[') {
    const size_t close = rest.find(']');
    if (close == std::string_view::npos) return bad();
    // For "[::1]:1884" the bracket closes at 4, so the host is the 3 characters "::1" and ":1884"
    // is left for the port.
    host = rest.substr(1, close - 1);
    const std::string_view after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return bad();
      const auto port = parse_port(after.substr(1));
      if (!port) return bad();
      t.port = *port;
    }
  } else if (const size_t colon = rest.find(':'); colon != std::string_view::npos) {
    // An IPv6 address without brackets, such as "::1", leaves an empty host here and is refused.
    host = rest.substr(0, colon);
    const auto port = parse_port(rest.substr(colon + 1));
    if (!port) return bad();
    t.port = *port;
  }
  if (!plain_host(host)) return bad();
  t.host = std::string(host);
  return t;
}

bool is_sparkplug_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  // The cast keeps UTF-8 bytes from comparing as negative, and so as control characters, where
  // char is signed.
  for (char c : id)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '/' || c == '+' || c == '#') return false;
  return true;
}

}  // namespace kvr::sparkplug
