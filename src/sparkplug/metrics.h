// SPDX-License-Identifier: MIT

// Building and reading the metrics of a Sparkplug B payload: the pieces the
// node's own metrics, the history device's records and the listening tool
// share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sparkplug/sparkplug_b.pb.h"

namespace kvr::sparkplug {

using pb::Payload;
using Metric = pb::Payload_Metric;

// The metric property that carries a metric's unit (in births), the name
// Sparkplug host applications read engineering units from.
inline constexpr std::string_view kUnitProperty = "engUnit";

// A new metric at the end of the payload; a timestamp of 0 is left out.
Metric& add_metric(Payload& payload, std::string_view name, uint64_t timestamp_ms);
void set_unit(Metric& metric, std::string_view unit);
// The unit a metric's properties give; nullopt when none.
std::optional<std::string> unit_of(const Metric& metric);

// The metric's value as text for a listing ("1501.36", "true", "null").
std::string value_text(const Metric& metric);

// The payload as bytes on the wire.
std::string encode(const Payload& payload);

}  // namespace kvr::sparkplug
