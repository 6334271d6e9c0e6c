// SPDX-License-Identifier: MIT

// What the fleet feed's end-to-end tests share: a drill floor whose
// instrument publishes to a broker, the settings file that names its node,
// and readings of the decoded messages.
#pragma once

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/drill_site.h"

namespace kvr::test {

// The installation settings file (mode 600) with these lines.
void write_settings(const std::filesystem::path& dir, const std::vector<std::string>& lines);

// 5 cm every 0.5 s from `first_s`: a new record every second of the
// instrument's clock.
Pace record_a_second(double first_s, int records);

// The instrument's clock (local time) at `seconds` after the scripts'
// start (run_kvr's 2024-03-15T09:05:07), as a Sparkplug timestamp.
uint64_t clock_ms(double seconds);

// Waits up to `timeout_s` of wall time for a file to appear.
bool wait_for_file(const std::filesystem::path& file, double timeout_s);

// The messages of one type ("NBIRTH", "DDATA" …).
std::vector<nlohmann::json> of_type(const std::vector<nlohmann::json>& messages, const std::string& type);
std::string type_of(const nlohmann::json& message);
// A metric of a message by name; nullptr when it has none.
const nlohmann::json* metric(const nlohmann::json& message, const std::string& name);

// A history record as the messages carry it.
struct SentRecord {
  uint32_t well = 0;
  uint32_t index = 0;
  std::vector<uint32_t> field_bits;  // the six fields' bits
  std::optional<uint64_t> time_ms;
  bool historical = false;
};
// Every record of the DDATA messages of the device "history", in the order
// received.
std::vector<SentRecord> sent_records(const std::vector<nlohmann::json>& messages);

// The six fields of record j of a history file image, as bits.
std::vector<uint32_t> record_bits(const std::vector<uint8_t>& hsdata, uint32_t j);

// The records a history file image holds (not six zeros), lowest first.
std::vector<uint32_t> written_records(const std::vector<uint8_t>& hsdata);

}  // namespace kvr::test
