// SPDX-License-Identifier: MIT

#include "sparkplug/record_metrics.h"

namespace kvr::sparkplug {

// Turns history records into payload metrics and back. The sender writes the well number once and
// then a group of metrics per record, opened by the record index. The reader has no other divider,
// so it starts a record at each index and finishes it at the next index or at the end of the
// payload. Both directions use this table, whose position k is also the position in a record's
// fields, so an entry moved or renamed changes what is sent and how it is read.
const std::array<RecordField, kRecordFields>& record_fields() {
  static const std::array<RecordField, kRecordFields> kFields = {{
      {"Drilling Time", "min"},
      {"Gas Peak", "%"},
      {"Return Flow", "%"},
      {"Lag Depth", "m"},
      {"Hook Load", "kN"},
      {"Weight on Bit", "kN"},
  }};
  return kFields;
}

void add_records(Payload& payload, uint32_t well, std::span<const HistoryRecord> records, bool birth) {
  Metric& w = add_metric(payload, kWellMetric, 0);
  if (birth) w.set_datatype(pb::Payload_DataType_UInt32);
  w.set_int_value(well);
  if (birth && records.empty()) {
    // The device's metrics declared, with no record yet to value them.
    Metric& r = add_metric(payload, kRecordMetric, 0);
    r.set_datatype(pb::Payload_DataType_UInt32);
    r.set_is_null(true);
    Metric& d = add_metric(payload, kDepthMetric, 0);
    d.set_datatype(pb::Payload_DataType_Double);
    d.set_is_null(true);
    set_unit(d, "m");
    for (const RecordField& f : record_fields()) {
      Metric& m = add_metric(payload, f.name, 0);
      m.set_datatype(pb::Payload_DataType_Float);
      m.set_is_null(true);
      set_unit(m, f.unit);
    }
    return;
  }
  for (const HistoryRecord& rec : records) {
    // Datatype and unit go out only in a birth, but the historical mark goes into data messages
    // too, on every metric of the record.
    const auto mark = [&](Metric& m, pb::Payload_DataType type, const char* unit) {
      if (rec.historical) m.set_is_historical(true);
      if (birth) {
        m.set_datatype(type);
        if (*unit) set_unit(m, unit);
      }
    };
    Metric& r = add_metric(payload, kRecordMetric, rec.time_ms);
    r.set_int_value(rec.index);
    mark(r, pb::Payload_DataType_UInt32, "");
    Metric& d = add_metric(payload, kDepthMetric, rec.time_ms);
    // Index 1234 goes out as 123.4 m.
    d.set_double_value(rec.index / 10.0);
    mark(d, pb::Payload_DataType_Double, "m");
    for (int k = 0; k < kRecordFields; ++k) {
      Metric& m = add_metric(payload, record_fields()[k].name, rec.time_ms);
      // The field's own bits, whatever they are: the office rebuilds the
      // history file from them.
      m.set_float_value(rec.fields[k]);
      mark(m, pb::Payload_DataType_Float, record_fields()[k].unit);
    }
  }
}

ReceivedRecords read_records(const Payload& payload) {
  ReceivedRecords out;
  std::optional<HistoryRecord> current;
  std::array<bool, kRecordFields> seen{};
  const auto close = [&] {
    if (!current) return;
    bool whole = true;
    for (bool s : seen) whole = whole && s;
    if (whole) {
      out.records.push_back(*current);
    } else {
      out.problems.push_back("record " + std::to_string(current->index) + " lacks some of its fields");
    }
    current.reset();
  };
  for (const Metric& m : payload.metrics()) {
    const std::string& name = m.name();
    if (name == kWellMetric) {
      if (m.has_int_value()) out.well = m.int_value();
    } else if (name == kRecordMetric) {
      // The record before is finished even when the new index is then refused: with no current
      // record, the fields that follow a bad index are dropped instead of overwriting its
      // neighbour's.
      close();
      if (!m.has_int_value() || m.int_value() > 65535) {
        out.problems.push_back("a record without a valid index");
        continue;
      }
      current = HistoryRecord{};
      current->index = static_cast<uint16_t>(m.int_value());
      current->time_ms = m.timestamp();
      current->historical = m.is_historical();
      seen.fill(false);
    } else if (current && name != kDepthMetric) {
      for (int k = 0; k < kRecordFields; ++k) {
        if (name != record_fields()[k].name) continue;
        // A null or a value of another type leaves the field unseen, so close() reports the record
        // rather than returning it with a zero.
        if (m.has_float_value()) {
          current->fields[k] = m.float_value();
          seen[k] = true;
        }
      }
    }
  }
  // No further index follows the last record, so it is finished here.
  close();
  return out;
}

}  // namespace kvr::sparkplug
