// What the instrument tells the rig's other systems: the WITS record 01
// (general, time-based) from the current values, and the record 02
// (drilling, depth-based) of each new 0.1 m history record. Values go out
// in the instrument's own metric units and with the decimals its panel
// shows them with (the YT labels): metres, kN, per cent, minutes; rates of
// penetration in m/h.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "shared/datetime.h"
#include "shared/state.h"
#include "wits/wits_packet.h"

namespace kvr::wits {

// Rate of penetration in m/h of a 0.1 m step drilled in `drilling_time_min`
// minutes; NaN (left out of the packet) when the step has no drilling time,
// as after a depth entered by hand.
double penetration_rate_m_per_h(float drilling_time_min);

// Record 01 at `now`: date, time, bit depth, hole depth, block position
// (hook height), rate of penetration of the last 0.1 m step, hook load,
// weight on bit, return flow, lag depth and total gas.
PacketBuilder record_01(const State& st, const DateTime& now);

// Record 02 of history record `index` (the 0.1 m that ended at index ×
// 0.1 m) with its six fields in record order (drilling time, gas peak,
// return flow, lag depth, hook load, weight on bit), written at `now`.
PacketBuilder record_02(const State& st, uint16_t index, const std::array<float, 6>& fields, const DateTime& now);

}  // namespace kvr::wits
