// SPDX-License-Identifier: MIT

#include "wits/wits_records.h"

#include <cmath>
#include <limits>

#include "acquisition/depth.h"
#include "history/history_record.h"

namespace kvr::wits {
namespace {

// The decimals the panel shows value YYY[i] with.
int shown_decimals(const State& st, int i) { return label_decimals(st.YT[static_cast<size_t>(i)]); }

// Passing this to PacketBuilder::number leaves the item out, because the builder drops non-finite
// values; the record builders can therefore add each item unconditionally and mark an unknown one
// by its value alone.
constexpr double kNotKnown = std::numeric_limits<double>::quiet_NaN();

// The items both records begin with: well, sidetrack, record and
// sequence identifiers, date, time and activity.
struct Heading {
  // Sent as the value of the record identifier item, besides telling the two headings apart.
  int record;
  ItemCode well, sidetrack, record_id, sequence, date, time, activity;
};
// The item codes are matched to the members by position and share one type, so a swapped pair
// would still compile and send values under the wrong items.
constexpr Heading kHeading01{1, kWellId01, kSidetrack01, kRecordId01, kSequence01, kDate01, kTime01, kActivity01};
constexpr Heading kHeading02{2, kWellId02, kSidetrack02, kRecordId02, kSequence02, kDate02, kTime02, kActivity02};

// Adds the shared items to `p` first, so they lead the packet. The sidetrack is tested for
// presence and not for zero, since 0 is a valid number (the original hole).
void heading(PacketBuilder& p, const Heading& h, const DateTime& now, const WellIdentity& well, int32_t sequence,
             const State& st) {
  p.text_item(h.well, well.well);
  if (well.sidetrack) p.number(h.sidetrack, *well.sidetrack, 0);
  p.number(h.record_id, h.record, 0);
  p.number(h.sequence, sequence, 0);
  p.digits6(h.date, now.date.year, now.date.month, now.date.day);
  p.digits6(h.time, now.time.hour, now.time.minute, now.time.second);
  p.number(h.activity, activity_code(st), 0);
}

namespace field = record_field;

}  // namespace

// The order of the tests decides: drilling wins over the other bits, and the pumps are looked at
// only once the string is known to be on the hook.
int activity_code(const State& st) {
  if (st.ZT & zt::kDrilling) return activity::kDrilling;
  if (!(st.ZT & zt::kHookLoaded)) return activity::kConnection;
  if (st.ZT & zt::kPumpOn) return activity::kCirculating;  // not drilling: the bit is off bottom
  return activity::kUndefined;
}

// Drilling needs a string weight. Otherwise the value counts only in the slips or with the bit
// further above bottom than the bounce allowance: with a hole of 1500.0, a bit at 1499.9 and an
// allowance of 0.5, the gap of 0.1 is not off bottom.
bool weight_on_bit_known(const State& st, const Knowledge& known) {
  if (st.ZT & zt::kDrilling) return known.string_weight;
  const bool off_bottom = st.YYY[yyy::kHoleDepth] - st.YYY[yyy::kBitPosition] > st.XXX[xxx::kBitBounce];
  return !(st.ZT & zt::kHookLoaded) || off_bottom;
}

double penetration_rate_m_per_h(float drilling_time_min) {
  // Written as a negated comparison so that a NaN time is caught along with zero and negative
  // ones, before the division.
  if (!(drilling_time_min > 0.0f)) return kNotKnown;
  // Minutes become hours: 3 min is 0.05 h, so 0.1 m gives 2 m/h.
  return 0.1 / (static_cast<double>(drilling_time_min) / 60.0);
}

PacketBuilder record_01(const State& st, const DateTime& now, const WellIdentity& well, int32_t sequence,
                        const Knowledge& known) {
  const auto& Y = st.YYY;
  PacketBuilder p;
  heading(p, kHeading01, now, well, sequence, st);
  p.number(kBitDepth01, Y[yyy::kBitPosition], shown_decimals(st, yyy::kBitPosition));
  p.number(kHoleDepth01, Y[yyy::kHoleDepth], shown_decimals(st, yyy::kHoleDepth));
  p.number(kBlockPosition01, Y[yyy::kHookHeight], shown_decimals(st, yyy::kHookHeight));
  p.number(kPenetrationRate01, penetration_rate_m_per_h(Y[yyy::kDrillingTime]), 2);
  p.number(kHookload01, Y[yyy::kHookLoad], shown_decimals(st, yyy::kHookLoad));
  p.number(kWeightOnBit01, weight_on_bit_known(st, known) ? Y[yyy::kWeightOnBit] : kNotKnown,
           shown_decimals(st, yyy::kWeightOnBit));
  p.number(kFlowOutPercent01, Y[yyy::kReturnFlow], shown_decimals(st, yyy::kReturnFlow));
  p.number(kReturnsDepth01, known.lag_depth ? Y[yyy::kLagDepth] : kNotKnown, shown_decimals(st, yyy::kLagDepth));
  p.number(kGas01, Y[yyy::kGas], shown_decimals(st, yyy::kGas));
  return p;
}

PacketBuilder record_02(const State& st, uint16_t index, const std::array<float, 6>& fields, const DateTime& now,
                        const WellIdentity& well, int32_t sequence, const Knowledge& known) {
  // The field of record k holds YYY[tab[k]]: it is shown like that value.
  const auto decimals = [&](int k) { return shown_decimals(st, st.tab[static_cast<size_t>(k)] % 17); };
  const auto known_or_not = [&](int k, bool is_known) {
    return is_known ? static_cast<double>(fields[static_cast<size_t>(k)]) : kNotKnown;
  };
  PacketBuilder p;
  heading(p, kHeading02, now, well, sequence, st);
  // Dividing by 10.0 and not 10 keeps the tenth: index 15005 is 1500.5 m.
  p.number(kHoleDepth02, index / 10.0, shown_decimals(st, yyy::kHoleDepth));
  p.number(kPenetrationRate02, penetration_rate_m_per_h(fields[field::kDrillingTime]), 2);
  p.number(kWeightOnBit02, known_or_not(field::kWeightOnBit, weight_on_bit_known(st, known)),
           decimals(field::kWeightOnBit));
  p.number(kHookload02, fields[field::kHookLoad], decimals(field::kHookLoad));
  p.number(kFlowOutPercent02, fields[field::kReturnFlow], decimals(field::kReturnFlow));
  // A zero time still goes out here as 0, although the rate worked out from it above is left out.
  p.number(kDrillingTime02, fields[field::kDrillingTime], decimals(field::kDrillingTime));
  p.number(kGasPeak02, fields[field::kGasPeak], decimals(field::kGasPeak));
  p.number(kReturnsDepth02, known_or_not(field::kLagDepth, known.lag_depth), decimals(field::kLagDepth));
  return p;
}

}  // namespace kvr::wits
