// SPDX-License-Identifier: MIT

// What records 01 and 02 carry: each item from its value of the instrument,
// in its units, with the decimals the panel shows and in the type the WITS
// dictionary gives it; the identifiers and the activity of the rig; and
// nothing for a value the instrument does not know.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "acquisition/depth.h"
#include "wits/wits_records.h"

namespace kvr::wits {
namespace {

std::map<ItemCode, std::string> items_of(const PacketBuilder& p) {
  std::map<ItemCode, std::string> m;
  for (const auto& item : p.items()) {
    EXPECT_TRUE(m.emplace(item.code, item.value).second) << "item " << item.code << " twice";
  }
  return m;
}

const DateTime kAt = date_time(2024, 3, 15, 9, 5, 7, 42);  // 2024-03-15 09:05:07.42
const WellIdentity kWell{"KVR-1", 0};
constexpr Knowledge kAllKnown{true, true};
constexpr uint8_t kDrillingRig = zt::kHookLoaded | zt::kPumpOn | zt::kDrilling;

TEST(WitsRecords, RecordOneCarriesTheCurrentValuesUnderTheirItemNumbers) {
  State st;
  st.ZT = kDrillingRig;
  st.YYY[yyy::kHoleDepth] = 1500.456f;  // hole depth
  st.YYY[yyy::kLagDepth] = 1487.2f;     // lag depth
  st.YYY[yyy::kBitPosition] = 1499.9f;  // bit position
  st.YYY[yyy::kDrillingTime] = 1.5f;    // drilling time of the last 0.1 m: 4 m/h
  st.YYY[yyy::kGas] = 12.345f;          // total gas
  st.YYY[yyy::kHookHeight] = 17.25f;    // hook height
  st.YYY[yyy::kHookLoad] = 812.46f;     // hook load
  st.YYY[yyy::kWeightOnBit] = 95.14f;   // weight on bit
  st.YYY[yyy::kReturnFlow] = 63.57f;    // return flow: whole per cent, a short integer
  const auto m = items_of(record_01(st, kAt, kWell, 7, kAllKnown));
  const std::map<ItemCode, std::string> want = {{101, "KVR-1"},   {102, "0"},      {103, "1"},       {104, "7"},
                                                {105, "240315"},  {106, "090507"}, {107, "2"},       {108, "1499.90"},
                                                {110, "1500.46"}, {112, "17.25"},  {113, "4.00"},    {114, "812.5"},
                                                {116, "95.1"},    {128, "64"},     {139, "1487.20"}, {140, "12.35"}};
  EXPECT_EQ(m, want);
}

TEST(WitsRecords, ValuesThatAreNotNumbersAreLeftOut) {
  State st;
  st.YYY[yyy::kHookLoad] = std::numeric_limits<float>::quiet_NaN();
  st.YYY[yyy::kGas] = std::numeric_limits<float>::infinity();
  st.YYY[yyy::kReturnFlow] = std::numeric_limits<float>::quiet_NaN();
  st.YYY[yyy::kDrillingTime] = 0.0f;  // no drilling time: no rate of penetration
  const auto m = items_of(record_01(st, kAt, kWell, 1, kAllKnown));
  for (ItemCode code : {114, 140, 128, 113}) EXPECT_EQ(m.count(code), 0u) << code;
  EXPECT_EQ(m.size(), 12u);
}

TEST(WitsRecords, AnUnsetWellOrSidetrackIsLeftOut) {
  State st;
  for (const WellIdentity& well : {WellIdentity{}, WellIdentity{"KVR-1", std::nullopt}, WellIdentity{"", 3}}) {
    const auto one = items_of(record_01(st, kAt, well, 1, kAllKnown));
    const auto two = items_of(record_02(st, 1001, {}, kAt, well, 1, kAllKnown));
    EXPECT_EQ(one.count(101), well.well.empty() ? 0u : 1u);
    EXPECT_EQ(two.count(201), well.well.empty() ? 0u : 1u);
    EXPECT_EQ(one.count(102), well.sidetrack ? 1u : 0u);
    EXPECT_EQ(two.count(202), well.sidetrack ? 1u : 0u);
    if (well.sidetrack) {
      EXPECT_EQ(one.at(102), "3");
      EXPECT_EQ(two.at(202), "3");
    }
  }
}

// Weight on bit: XZ less the hook load while drilling (known only with a
// string weight), a true 0 off bottom or in the slips, not known on bottom
// with the pumps off.
TEST(WitsRecords, WeightOnBitIsSentOnlyWhenTheInstrumentKnowsIt) {
  struct Case {
    const char* rig;
    uint8_t ZT;
    float off_bottom_m;
    bool string_weight;
    bool sent;
  };
  const Case cases[] = {
      {"drilling with a string weight", kDrillingRig, 0.0f, true, true},
      {"drilling with none", kDrillingRig, 0.0f, false, false},
      {"off bottom, pumps on", zt::kHookLoaded | zt::kPumpOn, 2.0f, false, true},
      {"off bottom, pumps off", zt::kHookLoaded, 2.0f, false, true},
      {"in the slips", zt::kPumpOn, 0.0f, false, true},
      {"on bottom, pumps off", zt::kHookLoaded, 0.1f, true, false},
  };
  for (const Case& c : cases) {
    State st;
    st.ZT = c.ZT;
    st.XXX[xxx::kBitBounce] = 0.2f;  // bit-bounce tolerance
    st.YYY[yyy::kHoleDepth] = 1500.0f;
    st.YYY[yyy::kBitPosition] = 1500.0f - c.off_bottom_m;
    st.YYY[yyy::kWeightOnBit] = (c.ZT & zt::kDrilling) ? 88.0f : 0.0f;
    const Knowledge known{c.string_weight, true};
    EXPECT_EQ(weight_on_bit_known(st, known), c.sent) << c.rig;
    const auto one = items_of(record_01(st, kAt, kWell, 1, known));
    const std::array<float, 6> fields = {0.5f, 1.0f, 60.0f, 1490.0f, 800.0f, st.YYY[yyy::kWeightOnBit]};
    const auto two = items_of(record_02(st, 15000, fields, kAt, kWell, 1, known));
    if (c.sent) {
      const std::string value = (c.ZT & zt::kDrilling) ? "88.0" : "0.0";
      EXPECT_EQ(one.count(116) ? one.at(116) : "absent", value) << c.rig;
      EXPECT_EQ(two.count(211) ? two.at(211) : "absent", value) << c.rig;
    } else {
      EXPECT_EQ(one.count(116), 0u) << c.rig;
      EXPECT_EQ(two.count(211), 0u) << c.rig;
    }
  }
}

TEST(WitsRecords, TheLagDepthIsLeftOutUntilItHasBeenPlaced) {
  State st;
  st.YYY[yyy::kLagDepth] = 0.0f;  // the 0 of a fresh start
  const std::array<float, 6> fields = {0.5f, 1.0f, 60.0f, 0.0f, 800.0f, 0.0f};
  EXPECT_EQ(items_of(record_01(st, kAt, kWell, 1, Knowledge{true, false})).count(139), 0u);
  EXPECT_EQ(items_of(record_02(st, 15000, fields, kAt, kWell, 1, Knowledge{true, false})).count(230), 0u);
  EXPECT_EQ(items_of(record_01(st, kAt, kWell, 1, kAllKnown)).at(139), "0.00");
  EXPECT_EQ(items_of(record_02(st, 15000, fields, kAt, kWell, 1, kAllKnown)).at(230), "0.00");
}

// The status bits tell four rig states; each has its code of the WITS
// dictionary's activity list.
TEST(WitsRecords, TheActivityCodeFollowsTheStatusBits) {
  const std::pair<uint8_t, int> cases[] = {
      {kDrillingRig, 2},  // drilling
      {kDrillingRig | zt::kAuto | zt::kPrinting | zt::kBeeper, 2},
      {zt::kHookLoaded | zt::kPumpOn, 7},  // off bottom, circulating
      {zt::kHookLoaded, 0},                // on the hook, pumps off
      {zt::kPumpOn, 3},                    // in the slips, pumps on
      {0, 3},                              // in the slips, pumps off
      {zt::kAuto | zt::kBeeper, 3},
  };
  for (const auto& [ZT, code] : cases) {
    State st;
    st.ZT = ZT;
    EXPECT_EQ(activity_code(st), code) << "ZT " << int{ZT};
    EXPECT_EQ(items_of(record_01(st, kAt, kWell, 1, kAllKnown)).at(107), std::to_string(code));
    EXPECT_EQ(items_of(record_02(st, 1, {}, kAt, kWell, 1, kAllKnown)).at(207), std::to_string(code));
  }
}

TEST(WitsRecords, PenetrationRateOfOneTenthMetreInItsDrillingTime) {
  EXPECT_DOUBLE_EQ(penetration_rate_m_per_h(0.5f), 12.0);  // 0.1 m in 30 s
  EXPECT_DOUBLE_EQ(penetration_rate_m_per_h(6.0f), 1.0);
  for (float none : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
    EXPECT_TRUE(std::isnan(penetration_rate_m_per_h(none))) << none;
}

TEST(WitsRecords, RecordTwoCarriesTheRecordsDepthAndFields) {
  State st;
  st.ZT = kDrillingRig;
  // drilling time, gas peak, return flow, lag depth, hook load, weight on bit
  const std::array<float, 6> fields = {0.75f, 3.456f, 61.7f, 1490.126f, 790.04f, 101.26f};
  const auto m = items_of(record_02(st, 15003, fields, kAt, WellIdentity{"KVR-1 East", 2}, 12, kAllKnown));
  const std::map<ItemCode, std::string> want = {{201, "KVR-1 East"}, {202, "2"},      {203, "2"},      {204, "12"},
                                                {205, "240315"},     {206, "090507"}, {207, "2"},      {208, "1500.30"},
                                                {210, "8.00"},       {211, "101.3"},  {212, "790.0"},  {221, "62"},
                                                {228, "0.75"},       {229, "3.46"},   {230, "1490.13"}};
  EXPECT_EQ(m, want);
}

}  // namespace
}  // namespace kvr::wits
