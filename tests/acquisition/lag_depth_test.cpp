// SPDX-License-Identifier: MIT

// Lag depth: placing the pointer by walking back through the history, and
// moving it on with pump time, record by record.
#include "acquisition/lag_depth.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/acquisition/sampling_rig.h"

namespace kvr::test {
namespace {

struct LagFixture : ::testing::Test {
  LagFixture() {
    // Hole at 10.2 m (index 102). Step times: 100 → 1.0, 101 → 2.0
    // (1.5 drilling + 0.5 stopped), 102 → 0 (the step in progress).
    st.JS = 1020000;
    rig.put_record(100, 1.0f, 0.0f);
    rig.put_record(101, 1.5f, 0.5f);
    st.ZT = zt::kPumpOn;
  }
  SamplingRig rig;
  State& st = rig.st;
  LagDepth& lag = *rig.lag;
};

TEST_F(LagFixture, WalkStopsWhereTheLagTimeIsUsedUp) {
  st.XXX[xxx::kLagTime] = 2.5f;
  lag.cdjs();
  EXPECT_FLOAT_EQ(st.YYY[yyy::kHoleDepth], 10.2f);
  EXPECT_EQ(st.lstcd, 100);
  EXPECT_FLOAT_EQ(st.cdTM, 0.5f);
  EXPECT_FLOAT_EQ(st.YYY[yyy::kLagDepth], 9.9f);
}

TEST_F(LagFixture, LagTimeZeroStopsAtTheDeepestTimedRecordAndPassesItNext) {
  st.XXX[xxx::kLagTime] = 0.0f;
  lag.cdjs();
  EXPECT_EQ(st.lstcd, 101);
  EXPECT_FLOAT_EQ(st.cdTM, 2.0f);
  EXPECT_FLOAT_EQ(st.YYY[yyy::kLagDepth], 10.0f);

  lag.step(0.5f, 102);
  EXPECT_EQ(st.lstcd, 102);
  EXPECT_FLOAT_EQ(st.cdTM, 0.5f);
  EXPECT_FLOAT_EQ(st.YYY[yyy::kLagDepth], 10.125f);  // 10.1 + 0.5 × 0.1 / 2.0
}

TEST_F(LagFixture, LagTimeAboveAllRecordedTimeWaitsAtRecordZero) {
  st.XXX[xxx::kLagTime] = 100.0f;
  st.YYY[yyy::kLagDepth] = 55.5f;
  lag.cdjs();
  EXPECT_EQ(st.lstcd, 0);
  EXPECT_FLOAT_EQ(st.cdTM, -97.0f);
  EXPECT_FLOAT_EQ(st.YYY[yyy::kLagDepth], 55.5f);

  lag.step(96.0f, 102);  // still short of the lag time
  EXPECT_EQ(st.lstcd, 0);
  EXPECT_FLOAT_EQ(st.cdTM, -1.0f);
  lag.step(1.0f, 102);  // used up: records of step time 0 pass one per call
  EXPECT_EQ(st.lstcd, 1);
  lag.step(0.0f, 102);
  EXPECT_EQ(st.lstcd, 2);
  EXPECT_FLOAT_EQ(st.YYY[yyy::kLagDepth], 55.5f);  // no timed record yet
}

TEST_F(LagFixture, Record1240WithTwoMinutesAndHalfAMinuteSpentIsAt123925) {
  rig.put_record(1240, 1.25f, 0.75f);
  st.lstcd = 1240;
  st.cdTM = 0.5f;
  lag.step(0.0f, 1300);
  EXPECT_EQ(st.lstcd, 1240);
  EXPECT_FLOAT_EQ(st.YYY[yyy::kLagDepth], 123.925f);
}

TEST_F(LagFixture, PumpOffMovesNothing) {
  st.lstcd = 101;
  st.cdTM = 1.0f;
  st.YYY[yyy::kLagDepth] = 10.05f;
  lag.TZSJ = 3.0f;
  st.ZT = 0;
  lag.step(5.0f, 102);
  EXPECT_EQ(st.lstcd, 101);
  EXPECT_FLOAT_EQ(st.cdTM, 1.0f);
  EXPECT_FLOAT_EQ(st.YYY[yyy::kLagDepth], 10.05f);
  EXPECT_FLOAT_EQ(lag.TZSJ, 3.0f);
}

TEST_F(LagFixture, StopTimeGrowsWithThePumpAndEndsWithDrilling) {
  st.lstcd = 101;
  st.cdTM = 0.0f;
  lag.step(0.25f, 102);
  lag.step(0.25f, 102);
  EXPECT_FLOAT_EQ(lag.TZSJ, 0.5f);
  EXPECT_FLOAT_EQ(st.YYY[yyy::kLagDepth], 10.025f);  // 10.0 + 0.5 × 0.1 / 2.0
  st.ZT |= zt::kDrilling;
  lag.step(0.25f, 102);
  EXPECT_FLOAT_EQ(lag.TZSJ, 0.0f);
}

TEST_F(LagFixture, PointerPastTheDepthMovesOnlyWhileDrilling) {
  st.lstcd = 103;
  st.cdTM = 0.0f;
  st.YYY[yyy::kLagDepth] = 10.2f;
  lag.step(1.0f, 102);
  EXPECT_FLOAT_EQ(st.cdTM, 0.0f);
  st.ZT |= zt::kDrilling;
  lag.step(1.0f, 102);
  EXPECT_FLOAT_EQ(st.cdTM, 1.0f);
  EXPECT_EQ(st.lstcd, 103);  // no record is read past the depth
  EXPECT_FLOAT_EQ(st.YYY[yyy::kLagDepth], 10.2f);
}

TEST_F(LagFixture, NegativeNaNAndUnreadableTimesCountAsZero) {
  rig.put_record(50, -4.0f, 1.0f);
  rig.put_record(51, 2.0f, -8.0f);
  rig.put_record(52, std::numeric_limits<float>::quiet_NaN(), 0.5f);
  st.JS = 525000;  // 5.25 m: index 52
  st.XXX[xxx::kLagTime] = 3.4f;
  lag.cdjs();  // 0.5 + 2.0 + 1.0 = 3.5 > 3.4 at record 50
  EXPECT_EQ(st.lstcd, 50);
  EXPECT_NEAR(st.cdTM, 0.1, 1e-6);

  // Beyond the store's 60160 entries every read fails: passed one a call.
  st.lstcd = 60200;
  st.cdTM = 0.0f;
  st.YYY[yyy::kLagDepth] = 1.0f;
  lag.step(0.0f, 65000);
  lag.step(0.0f, 65000);
  EXPECT_EQ(st.lstcd, 60202);
  EXPECT_FLOAT_EQ(st.YYY[yyy::kLagDepth], 1.0f);
}

}  // namespace
}  // namespace kvr::test
