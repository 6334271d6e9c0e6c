// SPDX-License-Identifier: MIT

// The history as the device "history" of the edge node: each 0.1 m record
// as a group of metrics — "Record" (the record index, which names the
// 0.1 m of hole that ended at index × 0.1 m), "Depth" and the record's six
// fields — after one "Well" metric (the number of the well the records
// belong to) per payload. A payload may carry several records; each
// record's metrics carry the time the record was written (when known) and,
// for a record sent later than it was made, the historical mark.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "history/history_record.h"
#include "sparkplug/metrics.h"

namespace kvr::sparkplug {

inline constexpr const char* kHistoryDevice = "history";
inline constexpr const char* kWellMetric = "Well";
inline constexpr const char* kRecordMetric = "Record";
inline constexpr const char* kDepthMetric = "Depth";

struct RecordField {
  const char* name;
  const char* unit;
};
// In the order of the record's fields in "hsdata.dat".
const std::array<RecordField, kRecordFields>& record_fields();

struct HistoryRecord {
  uint16_t index = 0;
  std::array<float, kRecordFields> fields{};
  uint64_t time_ms = 0;  // 0: not known
  bool historical = false;
  bool operator==(const HistoryRecord&) const = default;
};

// The records as metrics of a data payload, or (birth) the device's
// metrics with datatypes and units, valued as `records` (one record, or
// none: every value null).
void add_records(Payload& payload, uint32_t well, std::span<const HistoryRecord> records, bool birth);

// The receiving side: what a DDATA payload of the device carries. A record
// that lacks one of its metrics is left out, with a line in `problems`.
struct ReceivedRecords {
  std::optional<uint32_t> well;
  std::vector<HistoryRecord> records;
  std::vector<std::string> problems;
};
ReceivedRecords read_records(const Payload& payload);

}  // namespace kvr::sparkplug
