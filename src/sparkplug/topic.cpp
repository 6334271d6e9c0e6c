// SPDX-License-Identifier: MIT

#include "sparkplug/topic.h"

#include <array>
#include <vector>

namespace kvr::sparkplug {
namespace {

// Builds topic strings and takes them apart again, with this table as the link between a type and
// its text. Its order must be that of MessageType, since the enum value is the index here and
// parse_topic() casts the index back. The device types must stay the last four, because
// is_device_type() tells them by position.
constexpr std::array<std::string_view, 8> kTypeNames = {"NBIRTH", "NDEATH", "NDATA", "NCMD",
                                                        "DBIRTH", "DDEATH", "DDATA", "DCMD"};

bool is_device_type(MessageType t) { return static_cast<size_t>(t) >= 4; }

}  // namespace

std::string_view type_name(MessageType type) { return kTypeNames[static_cast<size_t>(type)]; }

std::string topic(std::string_view group, MessageType type, std::string_view node, std::string_view device) {
  std::string t;
  t.append(kNamespace).append("/").append(group).append("/").append(type_name(type)).append("/").append(node);
  if (!device.empty()) t.append("/").append(device);
  return t;
}

std::optional<Topic> parse_topic(std::string_view text) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t slash = text.find('/', start);
    // Adjoining slashes or one at the end give an empty part, which is refused below.
    parts.push_back(text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (parts.size() < 4 || parts.size() > 5 || parts[0] != kNamespace) return std::nullopt;
  for (const auto& p : parts)
    if (p.empty()) return std::nullopt;
  Topic t;
  size_t k = 0;
  while (k < kTypeNames.size() && kTypeNames[k] != parts[2]) ++k;
  if (k == kTypeNames.size()) return std::nullopt;
  t.type = static_cast<MessageType>(k);
  // NDATA with a device or DDATA without one is refused.
  if (is_device_type(t.type) != (parts.size() == 5)) return std::nullopt;
  t.group = std::string(parts[1]);
  t.node = std::string(parts[3]);
  if (parts.size() == 5) t.device = std::string(parts[4]);
  return t;
}

}  // namespace kvr::sparkplug
