// SPDX-License-Identifier: MIT

// The alarm rules over a stored history: one look per record, its drilling
// time the time between looks, records never written a gap.
#include "acquisition/alarm_replay.h"

#include <gtest/gtest.h>

namespace kvr {
namespace {

// Record fields: drilling time (min), gas peak, return flow, lag depth,
// hook load, weight on bit.
std::array<float, kRecordFields> record(float gas_pct, float wob_kN = 130.0f, float flow_pct = 62.0f) {
  return {0.25f, gas_pct, flow_pct, 1490.0f, 350.0f, wob_kN};
}

AlarmLimits limits() {
  State st;
  st.AD[ad::kGasAlarm] = {2.5f, 0.0f, 0.0f};
  st.AD[ad::kWeightOnBitAlarm] = {200.0f, 80.0f, 0.0f};
  st.AD[ad::kReturnMudAlarm] = {80.0f, 45.0f, 0.0f};
  st.XXX[xxx::kPumpOnLower] = 10.0f;
  return AlarmLimits::of(st);
}

TEST(AlarmReplay, EachRecordIsALookAndTheEventsAreListedWhereTheyHappened) {
  HistoryExtract h;
  h.first = 15000;
  for (int i = 0; i < 20; ++i) h.records.push_back(record(0.4f));
  h.records[5] = record(3.1f);  // a show over two records
  h.records[6] = record(2.8f);
  h.records[12] = record(0.4f, 240.0f);  // an overload of one record (15 s)
  const std::vector<ReplayedEvent> events = replay_alarms(h, limits());
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].record, 15005u);
  EXPECT_EQ(events[0].event.kind, AlarmKind::kGas);
  EXPECT_EQ(events[0].event.what, AlarmEvent::What::kRaised);
  EXPECT_EQ(events[1].record, 15007u);  // the first record below, for its 15 s
  EXPECT_EQ(events[1].event.what, AlarmEvent::What::kCleared);
  EXPECT_EQ(events[2].record, 15012u);
  EXPECT_EQ(events[2].event.kind, AlarmKind::kWob);
  EXPECT_EQ(events[3].record, 15013u);

  EXPECT_EQ(replay_csv(events),
            "hole_depth_m,lag_depth_m,event,alarm,value,limit,unit\n"
            "1500.50,1490.00,raised,gas,3.10,2.50,%\n"
            "1500.70,1490.00,cleared,gas,0.40,2.50,%\n"
            "1501.20,1490.00,raised,wob,240.0,200.0,kN\n"
            "1501.30,1490.00,cleared,wob,130.0,200.0,kN\n");
}

// The returns are judged after a minute of records, and a record never
// written is a gap after which they start again: a step of the flow
// across it is a new rate of the pumps, not a kick.
TEST(AlarmReplay, AGapInTheHistoryStartsTheReturnsAgain) {
  HistoryExtract h;
  for (int i = 0; i < 20; ++i) h.records.push_back(record(0.4f));
  h.records.push_back({});
  for (int i = 0; i < 20; ++i) h.records.push_back(record(0.4f, 130.0f, 75.0f));
  EXPECT_TRUE(replay_alarms(h, limits()).empty());

  // Without the gap the same step is a kick.
  h.records.erase(h.records.begin() + 20);
  const auto events = replay_alarms(h, limits());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event.kind, AlarmKind::kKick);
  EXPECT_EQ(events[0].record, 20u);
}

TEST(AlarmReplay, DamagedRecordsRaiseNothing) {
  HistoryExtract h;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int i = 0; i < 50; ++i) h.records.push_back({nan, nan, nan, nan, nan, nan});
  for (int i = 0; i < 50; ++i) h.records.push_back({-5.0f, 1e38f, -1e38f, 0.0f, 0.0f, 1e38f});
  // Negative drilling times count as none: nothing is held long enough.
  EXPECT_TRUE(replay_alarms(h, limits()).empty());
}

}  // namespace
}  // namespace kvr
