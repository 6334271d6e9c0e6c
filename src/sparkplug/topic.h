// SPDX-License-Identifier: MIT

// The Sparkplug B topic namespace: spBv1.0/GROUP/TYPE/NODE[/DEVICE].
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kvr::sparkplug {

inline constexpr std::string_view kNamespace = "spBv1.0";

enum class MessageType { kNBirth, kNDeath, kNData, kNCmd, kDBirth, kDDeath, kDData, kDCmd };

std::string_view type_name(MessageType type);

std::string topic(std::string_view group, MessageType type, std::string_view node, std::string_view device = {});

struct Topic {
  std::string group;
  MessageType type = MessageType::kNData;
  std::string node;
  std::string device;  // empty for the node's own messages
};

// nullopt for a topic outside the namespace or of a shape it has not (a
// host application's STATE, say).
std::optional<Topic> parse_topic(std::string_view text);

}  // namespace kvr::sparkplug
