// SPDX-License-Identifier: MIT

// What the instrument tells the rig's other systems: the WITS record 01
// (general, time-based) from the current values, and the record 02
// (drilling, depth-based) of each new 0.1 m history record. Values go out
// in the instrument's own metric units and with the decimals its panel
// shows them with (the YT labels): metres, kN, per cent, minutes; rates of
// penetration in m/h; each in the type the WITS dictionary gives its item.
//
// A value the instrument does not know is left out of its record (WITS
// lets an item be absent), never sent as a 0 that a receiver would take
// for a measurement:
//   well identifier, sidetrack  while the installer has not set them
//   rate of penetration         while the last 0.1 m has no drilling time
//                               (none drilled since the start, or a depth
//                               entered by hand)
//   weight on bit               while drilling with no string weight
//                               known (none taken yet, none kept from the
//                               last run), and while the bit stands on
//                               bottom with the pumps off (the instrument
//                               weighs the bit only while it drills); off
//                               bottom and in the slips it is a true 0
//   lag (returns) depth         until the lag depth has been placed since
//                               the start (before that it reads 0)
//   any value                   that is not a finite number, and a whole
//                               number beyond its type's range
// Everything else (depths, hook height, loads, return flow, gas, drilling
// time, the identifiers the feed numbers itself, the activity) is always
// known.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "shared/datetime.h"
#include "shared/state.h"
#include "wits/wits_packet.h"

namespace kvr::wits {

// The well the feed speaks for, as the installer names it in the settings
// file (wits_well, wits_sidetrack).
struct WellIdentity {
  std::string well;              // empty: not set
  std::optional<int> sidetrack;  // 0 to 32767; nullopt: not set
};

// What the instrument knows beside its shared tables when a record is made.
struct Knowledge {
  // A string weight has been taken, or kept from the last run: without one
  // the weight on bit of drilling cannot be worked out.
  bool string_weight = false;
  // The lag depth has been placed since the start.
  bool lag_depth = false;
};

// The WITS activity codes the instrument's rig states are told as (the
// dictionary's list of activity codes for items 0107 and 0207).
namespace activity {
constexpr int kUndefined = 0;    // on the hook with the pumps off, not drilling
constexpr int kDrilling = 2;     // status bit 5: making hole
constexpr int kConnection = 3;   // the string in the slips (status bit 1 clear)
constexpr int kCirculating = 7;  // on the hook, pumps on, the bit off bottom
}  // namespace activity

// The activity code of the rig state the status bits ZT tell.
int activity_code(const State& st);

// Whether the weight on bit YYY[yyy::kWeightOnBit] is one (see above).
bool weight_on_bit_known(const State& st, const Knowledge& known);

// Rate of penetration in m/h of a 0.1 m step drilled in `drilling_time_min`
// minutes; NaN (left out of the packet) when the step has no drilling time,
// as after a depth entered by hand.
double penetration_rate_m_per_h(float drilling_time_min);

// Record 01 at `now`, the `sequence`-th of the feed: well, sidetrack,
// record and sequence identifiers, date, time, activity, bit depth, hole
// depth, block position (hook height), rate of penetration of the last
// 0.1 m step, hook load, weight on bit, return flow, lag depth and total
// gas.
PacketBuilder record_01(const State& st, const DateTime& now, const WellIdentity& well, int32_t sequence,
                        const Knowledge& known);

// Record 02 of history record `index` (the 0.1 m that ended at index ×
// 0.1 m) with its six fields in record order (drilling time, gas peak,
// return flow, lag depth, hook load, weight on bit), written at `now` and
// made at once (the activity, and what was known, are those of the moment
// it was written), the `sequence`-th record 02 of the feed.
PacketBuilder record_02(const State& st, uint16_t index, const std::array<float, 6>& fields, const DateTime& now,
                        const WellIdentity& well, int32_t sequence, const Knowledge& known);

}  // namespace kvr::wits
