// SPDX-License-Identifier: MIT

// The sampling cycle on the emulated board through the real driver: time,
// counters, positions, the drilling decision, weight on bit, the step
// hand-off with its interval values and report snapshot, the cuttings
// beep, the gas sensor switch and the beeper output.
#include "acquisition/sampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "acquisition/hook_height.h"
#include "shared/depth_units.h"
#include "support/acquisition/sampling_rig.h"

namespace kvr::test {
namespace {

constexpr uint8_t kLoadedPumping = zt::kHookLoaded | zt::kPumpOn;

bool output_bit(const SamplingRig& rig, int bit) { return (rig.board.output_word() >> bit) & 1; }

TEST(Sampling, FirstCallMeasuresNoTimeAndResumesTheCurrentStep) {
  SamplingRig rig;
  rig.put_record(123, 9.0f, 0.0f);
  rig.place(12.34, 12.34);
  rig.st.ZT = kLoadedPumping | zt::kPrinting;  // drilling from the first call on
  rig.st.XXX9 = 1;                             // every step ends an interval
  rig.run(1);
  EXPECT_TRUE(rig.st.ZT & zt::kDrilling);
  EXPECT_EQ(rig.st.ZMZS, 0.0f);
  EXPECT_EQ(rig.sampler->lstjs, 123);
  // The step recorded before the restart keeps its drilling time, and no
  // second report is frozen for it.
  EXPECT_EQ(rig.drilling_time(123), 9.0f);
  EXPECT_EQ(rig.st.PRT, 0);
  EXPECT_EQ(rig.st.CDXG, 0);  // the lag pointer was placed
  rig.run(1, 100);
  EXPECT_FLOAT_EQ(rig.st.ZMZS, 1.0f / 60.0f);
}

TEST(Sampling, ElapsedTimeWrapsAtMidnight) {
  SamplingRig rig;
  rig.clock.set(date_time(2024, 3, 15, 23, 59, 59, 90));  // 23:59:59.90
  rig.st.ZT = kLoadedPumping;
  rig.sampler->SAMP();
  ASSERT_TRUE(rig.st.ZT & zt::kDrilling);
  rig.clock.advance(20);  // 00:00:00.10
  rig.sampler->SAMP();
  EXPECT_NEAR(rig.st.KZJS, 20 / 6000.0, 1e-12);
}

TEST(Sampling, ElapsedTimeIgnoresStepsOfTheTimeOfDay) {
  SamplingRig rig;
  rig.st.ZT = kLoadedPumping;
  rig.run(1);
  ASSERT_TRUE(rig.st.ZT & zt::kDrilling);
  rig.run(3);
  auto shifted = [&](int64_t hundredths) {
    return datetime_from_hundredths(hundredths_since_epoch(rig.clock.now()) + hundredths);
  };
  rig.clock.set(shifted(-100));  // set back a second (editor, time service)
  rig.run(1);
  EXPECT_NEAR(rig.st.KZJS, 4 / 6000.0, 1e-9);
  rig.clock.set(shifted(3600 * 100));  // an hour forward (daylight saving)
  rig.run(1);
  EXPECT_NEAR(rig.st.KZJS, 5 / 6000.0, 1e-9);
  EXPECT_NEAR(rig.st.ZMZS, 5 / 6000.0, 1e-9);
}

TEST(Sampling, LongStepsKeepTheirDrillingTime) {
  // 600 minutes and 120 minutes on bottom in passes of a quarter second,
  // each closed by the next 0.1 m.
  for (const int minutes : {600, 120}) {
    SamplingRig rig;
    rig.st.ZT = kLoadedPumping;
    rig.place(100.05, 100.05);
    rig.run(1);
    rig.run(minutes * 60 * 4, 25);
    rig.place(100.15, 100.15);
    rig.run(1);
    EXPECT_NEAR(rig.drilling_time(1001), minutes, 1e-3) << minutes << " min";
  }
}

struct PulseCase {
  float direction;
  int counter;
  int32_t sign;  // of the change of HHH per pulse
};

TEST(Sampling, CounterPulsesMoveTheHookCounterAcrossTheWrap) {
  const PulseCase cases[] = {{1.0f, 0, 1}, {1.0f, 1, -1}, {-1.0f, 0, -1}, {-1.0f, 1, 1}};
  for (const PulseCase& c : cases) {
    SamplingRig rig;
    rig.st.XXX[xxx::kDrawworksDirection] = c.direction;
    rig.board.inject_pulses(c.counter, 65531);
    rig.run(3);  // the driver reports a reading one call late
    ASSERT_EQ(rig.board.counter_value(c.counter), 5);
    const int32_t before = rig.st.HHH;
    EXPECT_EQ(before, c.sign * 65531);
    rig.board.inject_pulses(c.counter, 8);
    rig.run(3);
    ASSERT_EQ(rig.board.counter_value(c.counter), 65533);
    EXPECT_EQ(rig.st.HHH - before, c.sign * 8) << "direction " << c.direction << " counter " << c.counter;
    rig.run(10);
    EXPECT_EQ(rig.st.HHH - before, c.sign * 8) << "counters still: no change";
  }
}

struct DrillingCase {
  double above_bottom_m;
  uint8_t ZT;
  bool drilling;
};

TEST(Sampling, DrillingNeedsStringPumpAndTheBitNearTheBottom) {
  const DrillingCase cases[] = {
      {0.20, kLoadedPumping, true},   {0.31, kLoadedPumping, false}, {0.20, zt::kPumpOn, false},
      {0.20, zt::kHookLoaded, false}, {-0.05, kLoadedPumping, true},
  };
  for (const DrillingCase& c : cases) {
    SamplingRig rig;
    rig.st.XXX[xxx::kBitBounce] = 0.30f;
    rig.place(100.0, 100.0 - c.above_bottom_m);
    rig.st.ZT = c.ZT;
    rig.run(2);
    EXPECT_EQ(static_cast<bool>(rig.st.ZT & zt::kDrilling), c.drilling) << c.above_bottom_m << " " << int(c.ZT);
  }
}

TEST(Sampling, WeightOnBitFromTheOffBottomLoad) {
  SamplingRig rig;
  rig.st.XXX[xxx::kBitBounce] = 0.30f;
  rig.st.ZT = kLoadedPumping;
  rig.board.hold_adc(0, 1024);  // 2000 kN on the default 0–4000 kN range
  rig.place(100.0, 99.8);
  rig.run(1);
  EXPECT_FLOAT_EQ(rig.st.YYY[yyy::kHookLoad], 2000.0f);
  EXPECT_EQ(rig.st.YYY[yyy::kWeightOnBit], 0.0f);  // the previous call was not drilling
  rig.run(1);
  EXPECT_EQ(rig.st.YYY[yyy::kWeightOnBit], 0.0f);  // no string weight known yet

  std::vector<float> read;
  rig.sampler->off_bottom_load_read = [&](float kN) { read.push_back(kN); };
  rig.place(100.0, 99.6);  // 0.4 m above bottom: the first reading is taken as it is
  rig.run(1);
  EXPECT_FLOAT_EQ(rig.sampler->XZ, 2000.0f);
  EXPECT_EQ(rig.st.YYY[yyy::kWeightOnBit], 0.0f);  // drilling as the previous call left it: 2000 − 2000
  rig.board.hold_adc(0, 1536);                     // 1000 kN, averaged in
  rig.run(1);
  EXPECT_FLOAT_EQ(rig.sampler->XZ, 1500.0f);
  EXPECT_EQ(rig.st.YYY[yyy::kWeightOnBit], 0.0f);
  EXPECT_TRUE(read.empty()) << "handed on when the reading ends";

  rig.place(100.0, 99.8);
  rig.run(2);
  EXPECT_FLOAT_EQ(rig.st.YYY[yyy::kWeightOnBit], 500.0f);
  EXPECT_EQ(read, std::vector<float>{1500.0f});
}

TEST(Sampling, AStringWeightFromBeforeTheStartGivesTheWeightOnBit) {
  SamplingRig rig;
  rig.sampler->set_off_bottom_load(1800.0f);
  rig.st.ZT = kLoadedPumping;
  rig.board.hold_adc(0, 1536);  // 1000 kN
  rig.place(100.0, 100.0);
  rig.run(2);
  EXPECT_FLOAT_EQ(rig.st.YYY[yyy::kWeightOnBit], 800.0f);
}

TEST(Sampling, SensorScaling) {
  State st;
  st.AD[ad::kHookLoadSensor] = {4000.0f, 100.0f, 5.0f};
  EXPECT_EQ(Sampler::scale(st, 3, 2048), 105.0f);
  EXPECT_EQ(Sampler::scale(st, 3, 0), 4005.0f);  // upper + zero
  EXPECT_FLOAT_EQ(Sampler::scale(st, 3, 4095), static_cast<float>(-2047.0 * 3900.0 / 2048.0 + 105.0));
  EXPECT_FLOAT_EQ(Sampler::scale(st, 0, 0), 5.26f);  // built-in catalytic row

  SamplingRig rig;
  rig.st.AD[ad::kHookLoadSensor] = st.AD[ad::kHookLoadSensor];
  rig.board.hold_adc(0, 2048);
  rig.run(1);
  EXPECT_EQ(rig.st.YYY[yyy::kHookLoad], 105.0f);
  rig.board.hold_adc(0, 0);
  rig.run(1);
  EXPECT_EQ(rig.st.YYY[yyy::kHookLoad], 4005.0f);
}

// Hole at 123.9 m (step 1239 handled, records 1231 … 1239 one minute each),
// printing on, then the hole reaches 124.0 m.
struct Boundary {
  explicit Boundary(bool report_pending) {
    State& st = rig.st;
    // Records 1231 … 1239 were written before this start; the first call
    // resumes step 1239.
    for (uint16_t j = 1231; j <= 1239; ++j) rig.put_record(j, 1.0f, 0.0f);
    st.CDXG = 0;
    st.lstcd = 65000;  // keep the lag depth where it is put
    st.YYY[yyy::kLagDepth] = 110.0f;
    st.ZT = zt::kPrinting;
    rig.board.hold_adc(1, 0);  // 5.26 %
    rig.place(123.9, 123.9);
    rig.run(1);
    if (rig.sampler->lstjs != 1239) ADD_FAILURE() << "not at step 1239";

    rig.board.hold_adc(1, 1024);  // 2.76 %, below the interval's peak
    st.KZJS = 0.5f;
    st.ZMZS = 3.0f;
    st.YYY[yyy::kJointLength] = 9.5f;
    if (report_pending) {
      st.PRT = 1;
      st.PY = {1, 2, 3, 4, 5, 6, 7};
    }
    rig.place(124.0, 124.0);
    rig.run(1);
  }
  SamplingRig rig;
};

TEST(Sampling, IntervalBoundarySumsTheIntervalAndFreezesTheReport) {
  Boundary b(false);
  State& st = b.rig.st;
  EXPECT_EQ(b.rig.sampler->lstjs, 1240);
  EXPECT_EQ(b.rig.drilling_time(1240), 0.5f);
  EXPECT_EQ(st.YYY[yyy::kDrillingTime], 0.5f);
  EXPECT_FLOAT_EQ(st.YYY[yyy::kPreviousMetreTime], 9.5f);  // records 1231 … 1240
  EXPECT_FLOAT_EQ(st.YYY[yyy::kGasPeak], 2.76f);
  EXPECT_EQ(st.Newpos, 998);
  ASSERT_EQ(st.PRT, 1);
  const DateTime now = b.rig.clock.now();
  EXPECT_EQ(st.Pt.hour, now.time.hour);
  EXPECT_EQ(st.Pt.minute, now.time.minute);
  EXPECT_EQ(st.Pt.second, now.time.second);
  EXPECT_EQ(st.Pt.hundredths, now.time.hundredths);
  EXPECT_EQ(st.Pd.year, now.date.year);
  EXPECT_EQ(st.Pd.day, now.date.day);
  const std::array<float, 7> want = {9.5f, 0.0f, 5.26f, 110.0f, st.YYY[yyy::kPreviousMetreTime], 124.0f, 10.0f};
  for (int k = 0; k < 7; ++k) EXPECT_FLOAT_EQ(st.PY[k], want[k]) << "PY[" << k << "]";
  EXPECT_EQ(b.rig.sampler->JGFZ, 0.0f);
  EXPECT_EQ(st.ZMZS, 0.0f);
  EXPECT_EQ(st.YYY[yyy::kStopTime], 0.0f);
}

TEST(Sampling, IntervalBoundaryWithAReportPendingKeepsItsSnapshot) {
  Boundary b(true);
  State& st = b.rig.st;
  EXPECT_EQ(st.PRT, 1);
  const std::array<float, 7> unchanged = {1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(st.PY, unchanged);
  EXPECT_FLOAT_EQ(st.YYY[yyy::kPreviousMetreTime], 9.5f);
  EXPECT_EQ(b.rig.sampler->JGFZ, 0.0f);
  EXPECT_EQ(st.ZMZS, 0.0f);
}

TEST(Sampling, DepthEnteredDeeperWritesOnlyTheNewStep) {
  Boundary b(true);
  SamplingRig& rig = b.rig;
  State& st = rig.st;
  for (uint16_t j : {1241, 1250, 1260, 1272}) rig.put_record(j, 7.0f, 0.0f);
  st.YYY[yyy::kPreviousMetreTime] = 42.0f;
  st.Newpos = 5;
  st.KZJS = 0.25f;
  rig.place(127.35, 124.0);
  rig.run(1);
  EXPECT_EQ(rig.sampler->lstjs, 1273);
  EXPECT_EQ(rig.drilling_time(1273), 0.25f);
  for (uint16_t j : {1241, 1250, 1260, 1272}) EXPECT_EQ(rig.drilling_time(j), 7.0f) << j;
  EXPECT_EQ(st.YYY[yyy::kPreviousMetreTime], 42.0f);  // 1273 is no boundary; the passed ones are not visited
  EXPECT_EQ(st.Newpos, 5);
}

TEST(Sampling, DepthEnteredShallowerOverwritesTheLowerStep) {
  Boundary b(true);
  SamplingRig& rig = b.rig;
  rig.put_record(1200, 7.0f, 0.0f);
  rig.st.KZJS = 0.75f;
  rig.place(120.05, 100.0);
  rig.run(1);
  EXPECT_EQ(rig.sampler->lstjs, 1200);
  EXPECT_EQ(rig.drilling_time(1200), 0.75f);
  EXPECT_FLOAT_EQ(rig.st.YYY[yyy::kPreviousMetreTime], 0.75f);  // 1191 … 1199 hold nothing
  EXPECT_EQ(rig.st.Newpos, 958);
}

TEST(Sampling, DepthEnteredAboveTheSurfaceWritesNoRecord) {
  Boundary b(false);
  SamplingRig& rig = b.rig;
  rig.put_record(55536, 7.0f, 0.0f);
  const auto size = [&] { return std::filesystem::file_size(rig.dir.path() / "hsdata.dat"); };
  const uintmax_t before = size();
  // -0.15 m gives index 65535 (beyond the file), -1000 m index 55536 (the
  // record of 5553.6 m).
  for (double hole_m : {-0.15, -1000.0}) {
    rig.st.KZJS = 0.5;
    rig.place(hole_m, hole_m);
    rig.run(1);
    EXPECT_EQ(rig.sampler->lstjs, depth_index(static_cast<float>(hole_m))) << hole_m;
  }
  EXPECT_EQ(size(), before);
  EXPECT_EQ(rig.drilling_time(55536), 7.0f);
  // Back below the surface, the steps are recorded again.
  rig.st.KZJS = 0.5;
  rig.place(130.05, 130.05);
  rig.run(1);
  EXPECT_EQ(rig.drilling_time(1300), 0.5f);
}

struct CuttingsCase {
  float interval_m;
  float lag_m;
  bool beep;
  bool lag_known = true;  // placed by the lag computation since the start
};

TEST(Sampling, CuttingsSampleBeepAtWholeIntervalsOfTheLagDepth) {
  const float below_half = std::nextafter(0.5f, 0.0f);  // truncates to 4 steps
  const CuttingsCase cases[] = {
      {1.0f, 123.0f, true},        {1.0f, 123.4f, false},      {0.05f, 123.0f, false}, {0.0f, 123.0f, false},
      {0.1f, 123.4f, true},        {0.5f, 123.5f, true},       {0.5f, 122.4f, false},  {below_half, 122.4f, true},
      {below_half, 123.5f, false}, {1.0f, 0.0f, false, false},  // the 0 of a fresh start is no lag depth
  };
  for (const CuttingsCase& c : cases) {
    SamplingRig rig;
    rig.st.CDXG = 0;
    rig.st.lstcd = 65000;
    rig.st.XXX[xxx::kCuttingsInterval] = c.interval_m;
    rig.st.YYY[yyy::kLagDepth] = c.lag_m;
    rig.lag->known = c.lag_known;
    rig.place(50.0, 50.0);
    rig.run(1);
    EXPECT_EQ(rig.st.BEEP, c.beep ? 10 : 0) << "interval " << c.interval_m << " lag " << c.lag_m;
  }
}

TEST(Sampling, GasSensorSwitchTakesEffectOneCallLate) {
  SamplingRig rig;
  rig.board.hold_adc(1, 0);  // catalytic 5.26 %
  rig.board.hold_adc(2, 0);  // thermal-conductivity 101.2 %
  rig.run(1);
  EXPECT_FLOAT_EQ(rig.st.YYY[yyy::kGas], 5.26f);
  rig.st.XXX[xxx::kThermalSensor] = 1.0f;
  rig.run(1);
  EXPECT_FLOAT_EQ(rig.st.YYY[yyy::kGas], 5.26f);
  EXPECT_FALSE(output_bit(rig, 0));
  EXPECT_EQ(rig.st.QTZT, 1);
  rig.run(1);
  EXPECT_FLOAT_EQ(rig.st.YYY[yyy::kGas], 101.2f);
  EXPECT_TRUE(output_bit(rig, 0));
  EXPECT_FLOAT_EQ(rig.sampler->QTFZ, 101.2f);
}

struct BeeperCase {
  int8_t BEEP;
  bool beeper_on;
  bool out_before;
  bool out_after;
};

TEST(Sampling, BeeperOutputFollowsTheCountdown) {
  const BeeperCase cases[] = {
      {9, true, false, true},   {8, true, true, false},  {9, false, true, true},
      {9, false, false, false}, {0, false, true, false}, {-3, true, false, true},
  };
  for (const BeeperCase& c : cases) {
    SamplingRig rig;
    rig.pm515.pm515obit(rig.st.baseaddr, 2, c.out_before ? 1 : 0);
    rig.st.BEEP = c.BEEP;
    rig.st.ZT = c.beeper_on ? zt::kBeeper : 0;
    rig.run(1);
    EXPECT_EQ(output_bit(rig, 2), c.out_after) << "BEEP " << int(c.BEEP) << " on " << c.beeper_on;
  }
}

TEST(Sampling, RoadOfOneSampleAndARestart) {
  SamplingRig rig;
  State& st = rig.st;
  linear_table(st);
  st.XXX[xxx::kBitBounce] = 0.30f;
  rig.depth.hook_height_entered(20.0f);
  rig.place(100.0, 99.5);
  st.ZT = zt::kHookLoaded;
  rig.run(2);
  EXPECT_FALSE(st.ZT & zt::kDrilling);

  rig.board.inject_pulses(1, 1000);  // hook lowered 1 m
  rig.run(3);
  rig.run(1, 100);  // a second on: the changed CMOS bytes are handed over
  EXPECT_EQ(st.HHH, 19000);
  EXPECT_EQ(st.ZTWZ, 10050000);
  EXPECT_EQ(st.JS, 10050000);
  EXPECT_TRUE(st.ZT & zt::kPumpOn);  // set by the depth advance
  EXPECT_TRUE(st.ZT & zt::kDrilling);
  EXPECT_FLOAT_EQ(st.YYY[yyy::kHookHeight], 19.0f);
  EXPECT_FLOAT_EQ(st.YYY[yyy::kHoleDepth], 100.5f);
  EXPECT_EQ(rig.sampler->lstjs, 1005);
  EXPECT_EQ(rig.cmos.loadcmos(115), 10050000);
  EXPECT_EQ(rig.cmos.loadcmos(111), 10050000);
  EXPECT_EQ(rig.cmos.loadcmos(107), 19000);
  EXPECT_EQ(rig.bytes.bytes[119], 0x86);
  EXPECT_GE(rig.bytes.syncs, 1);

  // Restart: new tables, the same CMOS bytes.
  State again;
  linear_table(again);
  CmosStore cmos(rig.bytes);
  DepthTracker depth(again, cmos);
  depth.GETZT(-1);
  EXPECT_EQ(again.JS, 10050000);
  EXPECT_EQ(again.ZTWZ, 10050000);
  EXPECT_EQ(again.HHH, 19000);
  EXPECT_EQ(again.ZWGG, 10050000 + 1900000);
  EXPECT_EQ(again.ZT, kLoadedPumping);
}

}  // namespace
}  // namespace kvr::test
