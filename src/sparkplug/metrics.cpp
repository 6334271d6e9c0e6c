// SPDX-License-Identifier: MIT

#include "sparkplug/metrics.h"

#include <cstdio>

#include "shared/printable.h"

namespace kvr::sparkplug {

// The payload owns the new metric; the caller fills it in through the reference, which must not
// outlive the payload.
Metric& add_metric(Payload& payload, std::string_view name, uint64_t timestamp_ms) {
  Metric& m = *payload.add_metrics();
  m.set_name(std::string(name));
  if (timestamp_ms != 0) m.set_timestamp(timestamp_ms);
  return m;
}

// Keys and values are two parallel lists matched by position, so each call has to add exactly one
// entry to both.
void set_unit(Metric& metric, std::string_view unit) {
  auto& props = *metric.mutable_properties();
  props.add_keys(std::string(kUnitProperty));
  auto& v = *props.add_values();
  v.set_type(pb::Payload_DataType_String);
  v.set_string_value(std::string(unit));
}

std::optional<std::string> unit_of(const Metric& metric) {
  if (!metric.has_properties()) return std::nullopt;
  const auto& props = metric.properties();
  // Received lists may differ in length, so the shorter one bounds the search. A unit entry whose
  // value is not a string is passed over.
  for (int k = 0; k < props.keys_size() && k < props.values_size(); ++k)
    if (props.keys(k) == kUnitProperty && props.values(k).has_string_value()) return props.values(k).string_value();
  return std::nullopt;
}

std::string value_text(const Metric& m) {
  char buf[64];
  // Tested before the value, so a metric flagged null shows as "null" whatever else it carries.
  if (m.is_null()) return "null";
  switch (m.value_case()) {
    case Metric::kIntValue:
      return std::to_string(m.int_value());
    case Metric::kLongValue:
      return std::to_string(m.long_value());
    case Metric::kFloatValue:
      // Nine significant digits are enough to tell any two floats apart, as 17 are for doubles;
      // 0.1 as a float therefore shows as 0.100000001.
      std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(m.float_value()));
      return buf;
    case Metric::kDoubleValue:
      std::snprintf(buf, sizeof buf, "%.17g", m.double_value());
      return buf;
    case Metric::kBooleanValue:
      return m.boolean_value() ? "true" : "false";
    case Metric::kStringValue:
      return "\"" + printable(m.string_value()) + "\"";
    case Metric::kBytesValue:
      return std::to_string(m.bytes_value().size()) + " bytes";
    case Metric::VALUE_NOT_SET:
      break;
  }
  return "(no value)";
}

std::string encode(const Payload& payload) { return payload.SerializeAsString(); }

}  // namespace kvr::sparkplug
