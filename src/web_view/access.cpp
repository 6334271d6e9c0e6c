// SPDX-License-Identifier: MIT

#include "web_view/access.h"

namespace kvr::web {

// Judges address texts and requests by plain string checks. may_read takes the token from either
// the Bearer header or the query argument and compares it through same_secret, while is_loopback
// works on the address alone.
bool is_loopback(std::string_view a) {
  if (a == "localhost" || a == "::1" || a == "0:0:0:0:0:0:0:1") return true;
  if (a.substr(0, 4) != "127.") return false;
  // Digits and exactly three dots are required, which keeps out host names that merely begin with
  // "127.".
  int dots = 0;
  for (char c : a) {
    if (c == '.') {
      ++dots;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return dots == 3;
}

bool same_secret(std::string_view a, std::string_view b) {
  // Every byte of the longer one is looked at, whatever differs first.
  const size_t n = a.size() > b.size() ? a.size() : b.size();
  // Differing lengths count as a difference from the start, because the shorter text is padded
  // with zeros below and could otherwise equal one ending in zero bytes.
  unsigned diff = a.size() == b.size() ? 0u : 1u;
  for (size_t i = 0; i < n; ++i) {
    const unsigned x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0u;
    const unsigned y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0u;
    diff |= x ^ y;
  }
  return diff == 0;
}

bool may_read(const HttpRequest& request, const std::string& token) {
  if (token.empty()) return true;
  bool ok = false;
  if (auto auth = request.header("Authorization"); auth && auth->rfind("Bearer ", 0) == 0)
    ok |= same_secret(std::string_view(*auth).substr(7), token);
  if (auto given = request.argument("token")) ok |= same_secret(*given, token);
  return ok;
}

}  // namespace kvr::web
