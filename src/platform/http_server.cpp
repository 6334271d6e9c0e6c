// SPDX-License-Identifier: MIT

#include "platform/http_server.h"

#include <cctype>

namespace kvr {
namespace {

// Finds request arguments by exact name and headers regardless of case, scanning in order so that
// a repeated name gives its first value.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The casts matter: tolower is undefined for negative values, which bytes above 127 become where
  // char is signed.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

std::optional<std::string> HttpRequest::argument(std::string_view name) const {
  for (const auto& [k, v] : query)
    if (k == name) return v;
  return std::nullopt;
}

std::optional<std::string> HttpRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (same_name(k, name)) return v;
  return std::nullopt;
}

}  // namespace kvr
