// SPDX-License-Identifier: MIT

#include "sparkplug/command.h"

#include "shared/printable.h"
#include "sparkplug/metrics.h"
#include "sparkplug/node_metrics.h"

namespace kvr::sparkplug {
namespace {

// Sorts an incoming command into a rebirth request and a one-line account of everything else.
// Length is judged first, then whether the payload parses, then each metric in turn; one command
// can both ask for a rebirth and leave text in ignored.
constexpr size_t kMaxVerdict = 200;

std::string shortened(std::string text) {
  if (text.size() > kMaxVerdict) {
    text.resize(kMaxVerdict - 3);
    // Never half a UTF-8 sequence at the cut.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    // The loop above stops at a lead byte that has lost its continuation bytes, so it goes too; a
    // character that ended exactly at the cut is dropped with it.
    if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
    text += "...";
  }
  return text;
}

}  // namespace

CommandVerdict judge_command(std::span<const uint8_t> payload, size_t payload_bytes) {
  CommandVerdict v;
  if (payload_bytes > kMaxCommandBytes) {
    v.ignored = "a command of " + std::to_string(payload_bytes) + " bytes, not read";
    return v;
  }
  Payload p;
  if (!p.ParseFromArray(payload.data(), static_cast<int>(payload.size()))) {
    v.ignored = "a command that is not a Sparkplug B payload (" + std::to_string(payload.size()) + " bytes)";
    return v;
  }
  std::string others;
  int other_count = 0;
  for (const Metric& m : p.metrics()) {
    if (m.name() == kRebirthMetric && m.has_boolean_value() && !m.is_null()) {
      if (m.boolean_value()) {
        v.rebirth = true;
        continue;
      }
    }
    // A rebirth set false also ends up here. Counting goes on after the text is full, though no
    // more names are added.
    ++other_count;
    if (others.size() < kMaxVerdict) {
      if (!others.empty()) others += ", ";
      others += "'" + printable(m.name()) + "' = " + value_text(m);
    }
  }
  if (other_count > 0) v.ignored = shortened("a command for " + others);
  if (!v.rebirth && other_count == 0) v.ignored = "a command with nothing in it";
  return v;
}

}  // namespace kvr::sparkplug
