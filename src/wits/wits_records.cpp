#include "wits/wits_records.h"

#include <cmath>
#include <limits>

namespace kvr::wits {
namespace {

// The decimals the panel shows value YYY[i] with.
int shown_decimals(const State& st, int i) { return label_decimals(st.YT[static_cast<size_t>(i)]); }

void date_and_time(PacketBuilder& p, ItemCode date, ItemCode time, const DateTime& now) {
  p.digits6(date, now.date.year, now.date.month, now.date.day);
  p.digits6(time, now.time.hour, now.time.minute, now.time.second);
}

// Record fields, in the order of the history record.
enum Field { kDrillingTime, kGasPeak, kReturnFlow, kLagDepth, kHookLoad, kWeightOnBit };

}  // namespace

double penetration_rate_m_per_h(float drilling_time_min) {
  if (!(drilling_time_min > 0.0f)) return std::numeric_limits<double>::quiet_NaN();
  return 0.1 / (static_cast<double>(drilling_time_min) / 60.0);
}

PacketBuilder record_01(const State& st, const DateTime& now) {
  const auto& Y = st.YYY;
  PacketBuilder p;
  date_and_time(p, kDate01, kTime01, now);
  p.number(kBitDepth01, Y[2], shown_decimals(st, 2));
  p.number(kHoleDepth01, Y[0], shown_decimals(st, 0));
  p.number(kBlockPosition01, Y[6], shown_decimals(st, 6));
  p.number(kPenetrationRate01, penetration_rate_m_per_h(Y[4]), 2);
  p.number(kHookload01, Y[14], shown_decimals(st, 14));
  p.number(kWeightOnBit01, Y[15], shown_decimals(st, 15));
  p.number(kFlowOutPercent01, Y[16], shown_decimals(st, 16));
  p.number(kReturnsDepth01, Y[1], shown_decimals(st, 1));
  p.number(kGas01, Y[5], shown_decimals(st, 5));
  return p;
}

PacketBuilder record_02(const State& st, uint16_t index, const std::array<float, 6>& fields, const DateTime& now) {
  // The field of record k holds YYY[tab[k]]: it is shown like that value.
  const auto decimals = [&](Field k) { return shown_decimals(st, st.tab[k] % 17); };
  PacketBuilder p;
  date_and_time(p, kDate02, kTime02, now);
  p.number(kHoleDepth02, index / 10.0, shown_decimals(st, 0));
  p.number(kPenetrationRate02, penetration_rate_m_per_h(fields[kDrillingTime]), 2);
  p.number(kWeightOnBit02, fields[kWeightOnBit], decimals(kWeightOnBit));
  p.number(kHookload02, fields[kHookLoad], decimals(kHookLoad));
  p.number(kFlowOutPercent02, fields[kReturnFlow], decimals(kReturnFlow));
  p.number(kDrillingTime02, fields[kDrillingTime], decimals(kDrillingTime));
  p.number(kGasPeak02, fields[kGasPeak], decimals(kGasPeak));
  p.number(kReturnsDepth02, fields[kLagDepth], decimals(kLagDepth));
  return p;
}

}  // namespace kvr::wits
