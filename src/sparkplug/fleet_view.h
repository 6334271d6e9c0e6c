// SPDX-License-Identifier: MIT

// The receiving side of the fleet feed, for kvr-fleet-listen: every
// message of the Sparkplug namespace decoded into lines of text (births,
// deaths, data, the history device's records), the gaps a node's `seq`
// shows (messages lost on the way), the records each well of a node has
// received and the ones still missing between them, and the received
// history of one node written in the instrument's own "hsdata.dat" layout,
// so that an office can rebuild a rig's history and export it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/files.h"
#include "sparkplug/record_metrics.h"

namespace kvr::sparkplug {

class FleetView {
 public:
  struct HistoryOutput {
    std::filesystem::path file;
    std::string node;              // "GROUP/NODE"; empty: the first node whose records arrive
    std::optional<uint32_t> well;  // unset: the first well of that node
  };

  explicit FleetView(std::ostream& out);

  // Writes the records of one node's well into `output.file` (made as a
  // history file of zeros when missing; kept and added to when present).
  // False, with `error`, when the file cannot be opened or made.
  bool write_history(const HistoryOutput& output, std::string& error);

  // One message as it arrived; `payload_bytes` is its length as sent
  // (the payload is empty when it was too long to take).
  void message(const std::string& topic, std::span<const uint8_t> payload, size_t payload_bytes);

  // The records each well received and the ones missing between the
  // lowest and the highest, node by node.
  void summary();

  long messages() const { return messages_; }

 private:
  struct Well {
    std::vector<bool> received = std::vector<bool>(65536, false);
    int32_t lowest = -1;
    int32_t highest = -1;
    long records = 0;
    long duplicates = 0;
  };
  struct Node {
    std::optional<uint8_t> next_seq;
    // Sequence numbers come in ahead of the next one expected: MQTT keeps
    // the order within a QoS only, so a subscriber at QoS 1 may get a
    // record after node data published later.
    std::set<uint8_t> early;
    std::map<uint32_t, Well> wells;
  };
  // A node's messages may come this far out of order before the missing
  // ones count as lost.
  static constexpr size_t kReorderWindow = 32;

  void check_seq(const std::string& name, Node& node, uint8_t seq);
  void report_lost(const std::string& name, Node& node, bool all);
  void take_records(const std::string& name, Node& node, const Payload& payload);
  void write_record(const HistoryRecord& record);

  std::ostream& out_;
  std::map<std::string, Node> nodes_;
  std::optional<HistoryOutput> history_;
  File history_file_;
  long messages_ = 0;
  long records_written_ = 0;
};

}  // namespace kvr::sparkplug
