// What records 01 and 02 carry: each item from its value of the instrument,
// in its units and with the decimals the panel shows.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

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

const DateTime kAt{{2024, 15, 3}, {5, 9, 42, 7}};  // 2024-03-15 09:05:07.42

TEST(WitsRecords, RecordOneCarriesTheCurrentValuesUnderTheirItemNumbers) {
  State st;
  st.YYY[0] = 1500.456f;  // hole depth
  st.YYY[1] = 1487.2f;    // lag depth
  st.YYY[2] = 1499.9f;    // bit position
  st.YYY[4] = 1.5f;       // drilling time of the last 0.1 m: 4 m/h
  st.YYY[5] = 12.345f;    // total gas
  st.YYY[6] = 17.25f;     // hook height
  st.YYY[14] = 812.46f;   // hook load
  st.YYY[15] = 95.14f;    // weight on bit
  st.YYY[16] = 63.27f;    // return flow
  const auto m = items_of(record_01(st, kAt));
  const std::map<ItemCode, std::string> want = {{105, "240315"}, {106, "090507"},  {108, "1499.90"}, {110, "1500.46"},
                                                {112, "17.25"},  {113, "4.00"},    {114, "812.5"},   {116, "95.1"},
                                                {128, "63.3"},   {139, "1487.20"}, {140, "12.35"}};
  EXPECT_EQ(m, want);
}

TEST(WitsRecords, ValuesThatAreNotNumbersAreLeftOut) {
  State st;
  st.YYY[14] = std::numeric_limits<float>::quiet_NaN();
  st.YYY[5] = std::numeric_limits<float>::infinity();
  st.YYY[4] = 0.0f;  // no drilling time: no rate of penetration
  const auto m = items_of(record_01(st, kAt));
  EXPECT_EQ(m.count(114), 0u);
  EXPECT_EQ(m.count(140), 0u);
  EXPECT_EQ(m.count(113), 0u);
  EXPECT_EQ(m.size(), 8u);
}

TEST(WitsRecords, PenetrationRateOfOneTenthMetreInItsDrillingTime) {
  EXPECT_DOUBLE_EQ(penetration_rate_m_per_h(0.5f), 12.0);  // 0.1 m in 30 s
  EXPECT_DOUBLE_EQ(penetration_rate_m_per_h(6.0f), 1.0);
  for (float none : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
    EXPECT_TRUE(std::isnan(penetration_rate_m_per_h(none))) << none;
}

TEST(WitsRecords, RecordTwoCarriesTheRecordsDepthAndFields) {
  State st;
  // drilling time, gas peak, return flow, lag depth, hook load, weight on bit
  const std::array<float, 6> fields = {0.75f, 3.456f, 61.27f, 1490.126f, 790.04f, 101.26f};
  const auto m = items_of(record_02(st, 15003, fields, kAt));
  const std::map<ItemCode, std::string> want = {{205, "240315"}, {206, "090507"}, {208, "1500.30"}, {210, "8.00"},
                                                {211, "101.3"},  {212, "790.0"},  {221, "61.3"},    {228, "0.75"},
                                                {229, "3.46"},   {230, "1490.13"}};
  EXPECT_EQ(m, want);
}

}  // namespace
}  // namespace kvr::wits
