// SPDX-License-Identifier: MIT

// The alarm rules as computations: what each condition must do, and how
// long it must hold, before an alarm is raised and before it clears; the
// pumps' starts and stops; limits that are not limits.
#include "acquisition/alarm_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "shared/splitmix64.h"

namespace kvr {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr double kPass_s = 0.01;  // a sampling pass on the virtual clock

// The limits of the simulated rig's demo set-up: gas 2.5 %, weight on bit
// 200 kN, returns 80 % and 45 %, pumps off below 10 % of flow.
AlarmLimits rig_limits() {
  AlarmLimits l;
  l.gas = {2.5f, 0.0f, 0.0f};
  l.wob = {200.0f, 80.0f, 0.0f};
  l.returns = {80.0f, 45.0f, 0.0f};
  l.pumps_off_below_pct = 10.0f;
  return l;
}

// Drilling on bottom with the pumps running: background gas, a driller's
// weight on bit, the pumps' 62 % of return flow.
AlarmLook drilling() {
  AlarmLook look;
  look.gas_pct = 0.4f;
  look.wob_kN = 130.0f;
  look.flow_pct = 62.0f;
  look.pumps_on = true;
  look.drilling = true;
  return look;
}

struct Told {
  double t_s;
  AlarmEvent event;
};

// The rules fed look after look, one a pass, with the events and when.
struct Feed {
  AlarmRules rules;
  AlarmLimits limits = rig_limits();
  double t_s = 0.0;
  std::vector<Told> told;

  // `seconds` of passes, each look made by `at` from the time since the
  // call began.
  void run(double seconds, const std::function<AlarmLook(double)>& at) {
    const auto passes = static_cast<long>(std::llround(seconds / kPass_s));
    for (long i = 0; i < passes; ++i) {
      AlarmLook look = at(static_cast<double>(i) * kPass_s);
      look.dt_s = kPass_s;
      t_s += kPass_s;
      for (const AlarmEvent& e : rules.judge(look, limits)) told.push_back({t_s, e});
    }
  }
  void hold(double seconds, const AlarmLook& look) {
    run(seconds, [&](double) { return look; });
  }
  // The pumps started from standing: the flow climbs to 62 % over 20 s,
  // then runs steadily for `seconds` more.
  void start_pumps(double seconds) {
    run(20.0 + seconds, [](double t) {
      AlarmLook look = drilling();
      look.flow_pct = static_cast<float>(62.0 * std::min(1.0, t / 20.0));
      return look;
    });
  }
  int count(AlarmKind kind, AlarmEvent::What what) const {
    int n = 0;
    for (const Told& e : told) n += e.event.kind == kind && e.event.what == what;
    return n;
  }
};

using What = AlarmEvent::What;

TEST(AlarmRules, GasRaisesOnceItsConditionHasHeldAndClearsOnlyOnceBackBelowItsBand) {
  Feed f;
  AlarmLook look = drilling();
  f.hold(60, look);
  look.gas_pct = 2.6f;
  f.hold(0.45, look);  // too short
  look.gas_pct = 2.0f;
  f.hold(5, look);
  ASSERT_TRUE(f.told.empty());

  look.gas_pct = 2.6f;
  const double crossed = f.t_s;
  f.hold(1, look);
  ASSERT_EQ(f.told.size(), 1u);
  EXPECT_EQ(f.told[0].event.what, What::kRaised);
  EXPECT_EQ(f.told[0].event.kind, AlarmKind::kGas);
  EXPECT_NEAR(f.told[0].t_s - crossed, alarm_rule::kGasRaise_s, kPass_s / 2);
  EXPECT_FLOAT_EQ(f.told[0].event.value, 2.6f);
  EXPECT_FLOAT_EQ(f.told[0].event.limit, 2.5f);

  // Below the limit but inside its band (5 % of 2.5 %): it stands.
  look.gas_pct = 2.45f;
  f.hold(120, look);
  // Below the band, but not for long enough, then as long back inside it:
  // still stands.
  look.gas_pct = 2.3f;
  f.hold(9, look);
  look.gas_pct = 2.45f;
  f.hold(9, look);
  ASSERT_EQ(f.told.size(), 1u);
  EXPECT_TRUE(f.rules.raised(AlarmKind::kGas));

  look.gas_pct = 2.3f;
  const double back = f.t_s;
  f.hold(11, look);
  ASSERT_EQ(f.told.size(), 2u);
  EXPECT_EQ(f.told[1].event.what, What::kCleared);
  EXPECT_NEAR(f.told[1].t_s - back, alarm_rule::kGasClear_s, kPass_s / 2);
  EXPECT_FALSE(f.rules.raised(AlarmKind::kGas));
}

// A reading that wanders about the limit from pass to pass, as a noisy
// sensor's does at a show's crest: one alarm, neither toggling nor
// repeated; and a reading mostly below the limit, above it now and then,
// none.
TEST(AlarmRules, AValueWanderingAboutItsLimitRaisesOneAlarm) {
  Feed f;
  SplitMix64 noise{42};
  const auto wander = [&](float limit, float spread) {
    return limit + spread * (static_cast<float>(noise.next() % 2001) / 1000.0f - 1.0f);
  };
  f.run(600, [&](double) {
    AlarmLook look = drilling();
    look.gas_pct = wander(2.5f, 0.1f);
    look.wob_kN = wander(205.0f, 8.0f);
    return look;
  });
  EXPECT_EQ(f.count(AlarmKind::kGas, What::kRaised), 1);
  EXPECT_EQ(f.count(AlarmKind::kWob, What::kRaised), 1);
  EXPECT_EQ(f.told.size(), 2u);

  Feed below;
  below.run(600, [&](double) {
    AlarmLook look = drilling();
    look.gas_pct = wander(2.44f, 0.1f);  // above 2.5 % one pass in five
    return look;
  });
  EXPECT_TRUE(below.told.empty());
}

TEST(AlarmRules, WeightOnBitIsJudgedOnlyWhileDrillingAndItsLowerLimitRaisesNothing) {
  Feed f;
  AlarmLook look = drilling();
  look.wob_kN = 260.0f;
  look.drilling = false;  // a value left over off bottom counts as none
  f.hold(60, look);
  look.drilling = true;
  f.hold(alarm_rule::kWobRaise_s - 0.1, look);
  ASSERT_TRUE(f.told.empty());
  f.hold(0.2, look);
  ASSERT_EQ(f.count(AlarmKind::kWob, What::kRaised), 1);

  // Picked up off bottom: there is no weight on the bit.
  look.drilling = false;
  const double off = f.t_s;
  f.hold(10, look);
  ASSERT_EQ(f.count(AlarmKind::kWob, What::kCleared), 1);
  EXPECT_NEAR(f.told.back().t_s - off, alarm_rule::kWobClear_s, kPass_s / 2);

  // A light bit (below the row's 80 kN), and no weight at every start.
  look.drilling = true;
  look.wob_kN = 20.0f;
  f.hold(600, look);
  look.wob_kN = 0.0f;
  f.hold(600, look);
  EXPECT_EQ(f.told.size(), 2u);
}

TEST(AlarmRules, AKickIsARiseOfTheReturnsAgainstTheirRecentLevel) {
  Feed f;
  f.start_pumps(120);
  ASSERT_TRUE(f.rules.returns_armed());
  ASSERT_TRUE(f.told.empty());
  // The flow rises by 0.31 points a second at the same pump rate.
  const double onset = f.t_s;
  f.run(120, [](double t) {
    AlarmLook look = drilling();
    look.flow_pct = static_cast<float>(std::min(62.0 + 0.31 * t, 86.8));
    return look;
  });
  ASSERT_EQ(f.count(AlarmKind::kKick, What::kRaised), 1);
  const Told& raised = f.told[0];
  EXPECT_LT(raised.t_s - onset, 60.0);
  // A tenth above the level it rose from (which the first seconds of the
  // rise, before it is held towards the alarm, still move a little).
  EXPECT_NEAR(raised.event.limit, 62.0f * 1.1f, 0.5f);
  EXPECT_GT(raised.event.value, raised.event.limit);

  // Back at the old level: it clears, and no losses are taken for it.
  f.hold(60, drilling());
  EXPECT_EQ(f.count(AlarmKind::kKick, What::kCleared), 1);
  EXPECT_EQ(f.count(AlarmKind::kLosses, What::kRaised), 0);
  EXPECT_EQ(f.told.size(), 2u);
}

TEST(AlarmRules, LossesAreAFallOfTheReturnsAgainstTheirRecentLevel) {
  Feed f;
  f.start_pumps(120);
  const double onset = f.t_s;
  f.run(120, [](double t) {
    AlarmLook look = drilling();
    look.flow_pct = static_cast<float>(std::max(62.0 - 0.31 * t, 31.0));
    return look;
  });
  ASSERT_EQ(f.count(AlarmKind::kLosses, What::kRaised), 1);
  EXPECT_LT(f.told[0].t_s - onset, 60.0);
  EXPECT_NEAR(f.told[0].event.limit, 62.0f * 0.9f, 0.5f);
  EXPECT_EQ(f.told.size(), 1u);
}

TEST(AlarmRules, TheRowsLimitsRaiseTheReturnsAlarmsWhereTheyAreCloserThanTheRecentLevel) {
  Feed f;
  f.limits.returns = {64.0f, 60.0f, 0.0f};
  f.start_pumps(120);
  ASSERT_TRUE(f.told.empty());
  AlarmLook look = drilling();
  look.flow_pct = 65.0f;  // above the row's upper limit, within a tenth of the level
  f.hold(30, look);
  ASSERT_EQ(f.count(AlarmKind::kKick, What::kRaised), 1);
  EXPECT_FLOAT_EQ(f.told[0].event.limit, 64.0f);
  look.flow_pct = 59.0f;
  f.hold(60, look);
  EXPECT_EQ(f.count(AlarmKind::kKick, What::kCleared), 1);
  EXPECT_EQ(f.count(AlarmKind::kLosses, What::kRaised), 1);
  EXPECT_FLOAT_EQ(f.told.back().event.limit, 60.0f);
}

// Nothing while the pumps start, stop or stand: the flow changes then
// because the pumps do.
TEST(AlarmRules, TheReturnsRaiseNothingWhileThePumpsStartStopOrStand) {
  Feed f;
  f.start_pumps(120);
  // The pumps stop over 15 s; the lamp goes off when the flow falls below
  // the pump-off threshold, as the auto rules switch it.
  f.run(15, [&](double t) {
    AlarmLook look = drilling();
    look.flow_pct = static_cast<float>(62.0 * (1.0 - t / 15.0));
    look.pumps_on = look.flow_pct >= f.limits.pumps_off_below_pct;
    return look;
  });
  AlarmLook standing = drilling();
  standing.flow_pct = 0.0f;
  standing.pumps_on = false;
  f.hold(300, standing);
  // Started again, to another rate, still climbing when the lamp comes on
  // and for a minute and more after.
  f.run(80, [](double t) {
    AlarmLook look = drilling();
    look.flow_pct = static_cast<float>(20.0 + 35.0 * t / 80.0);
    return look;
  });
  EXPECT_FALSE(f.rules.returns_armed());
  // Half a minute of steady flow later the new rate is the level.
  AlarmLook steady = drilling();
  steady.flow_pct = 55.0f;
  f.hold(60, steady);
  EXPECT_TRUE(f.rules.returns_armed());
  // The lamp alone switched off (the pump command by hand) stops the judging.
  steady.pumps_on = false;
  steady.flow_pct = 30.0f;
  f.hold(60, steady);
  EXPECT_TRUE(f.told.empty()) << "raised " << alarm_name(f.told[0].event.kind);
}

TEST(AlarmRules, AKickStandsThroughAStopOfThePumpsAndIsJudgedAgainstItsOwnLevelAfter) {
  Feed f;
  f.start_pumps(120);
  AlarmLook kick = drilling();
  kick.flow_pct = 75.0f;
  f.hold(30, kick);
  ASSERT_TRUE(f.rules.raised(AlarmKind::kKick));
  AlarmLook standing = drilling();
  standing.flow_pct = 0.0f;
  standing.pumps_on = false;
  f.hold(600, standing);
  EXPECT_TRUE(f.rules.raised(AlarmKind::kKick));
  // Restarted with the well still flowing: it stands.
  f.hold(200, kick);
  EXPECT_TRUE(f.rules.raised(AlarmKind::kKick));
  // The flow back at its old level: it clears.
  f.hold(200, drilling());
  EXPECT_EQ(f.count(AlarmKind::kKick, What::kRaised), 1);
  EXPECT_EQ(f.count(AlarmKind::kKick, What::kCleared), 1);
  EXPECT_EQ(f.told.size(), 2u);
}

TEST(AlarmRules, TheRecentLevelFollowsASlowDriftOfTheReturns) {
  Feed f;
  f.start_pumps(120);
  // 62 % to 72 % and back over four hours (mud thickening, a worn paddle).
  f.run(4 * 3600.0, [](double t) {
    AlarmLook look = drilling();
    look.flow_pct = static_cast<float>(62.0 + 10.0 * std::sin(3.14159265 * t / (4 * 3600.0)));
    return look;
  });
  EXPECT_TRUE(f.told.empty());
}

// Limits that are no pair of limits switch their alarm off, whatever the
// values: it never fires, and one that stood goes.
TEST(AlarmRules, RowsThatAreNotLimitsNeverFire) {
  const std::array<float, 3> bad_rows[] = {
      {kNaN, 0.0f, 0.0f},   {1.0f, kNaN, 0.0f}, {kInf, 0.0f, 0.0f},   {1.0f, -kInf, 0.0f},
      {-kInf, -kInf, 0.0f}, {kInf, kInf, 0.0f}, {10.0f, 50.0f, 0.0f}, {kNaN, kNaN, kNaN},
  };
  for (const auto& row : bad_rows) {
    SCOPED_TRACE(::testing::Message() << row[0] << " " << row[1]);
    Feed f;
    f.limits.gas = f.limits.wob = f.limits.returns = row;
    f.start_pumps(120);
    AlarmLook wild = drilling();
    for (float v : {1e30f, -1e30f, 0.0f, 60.0f, kInf, -kInf, kNaN}) {
      wild.gas_pct = wild.wob_kN = wild.flow_pct = v;
      f.hold(60, wild);
    }
    EXPECT_TRUE(f.told.empty());

    // A row turned bad while its alarm stands: the alarm goes.
    Feed g;
    g.start_pumps(120);
    AlarmLook high = drilling();
    high.gas_pct = 3.0f;
    high.wob_kN = 260.0f;
    high.flow_pct = 75.0f;
    g.hold(30, high);
    ASSERT_EQ(g.told.size(), 3u);
    g.limits.gas = g.limits.wob = g.limits.returns = row;
    g.hold(1, high);
    EXPECT_EQ(g.count(AlarmKind::kGas, What::kCleared), 1);
    EXPECT_EQ(g.count(AlarmKind::kWob, What::kCleared), 1);
    EXPECT_EQ(g.count(AlarmKind::kKick, What::kCleared), 1);
    EXPECT_EQ(g.told.size(), 6u);
  }
}

// Readings that are not numbers (a sensor row of NaN) raise nothing and
// leave nothing behind: once the readings are numbers again the rules
// judge them as before.
TEST(AlarmRules, ReadingsThatAreNotNumbersLeaveNothingBehind) {
  Feed f;
  AlarmLook look = drilling();
  look.gas_pct = look.wob_kN = look.flow_pct = kNaN;
  f.hold(300, look);
  EXPECT_TRUE(f.told.empty());
  f.start_pumps(120);
  EXPECT_TRUE(f.rules.returns_armed());
  look = drilling();
  look.flow_pct = 75.0f;
  look.gas_pct = 3.0f;
  f.hold(30, look);
  EXPECT_EQ(f.count(AlarmKind::kKick, What::kRaised), 1);
  EXPECT_EQ(f.count(AlarmKind::kGas, What::kRaised), 1);
}

// Looks far apart (the replay's records, a pass after a long stall) count
// their whole time towards the holds.
TEST(AlarmRules, ALongLookCountsItsWholeTime) {
  AlarmRules rules;
  AlarmLook look = drilling();
  look.gas_pct = 3.0f;
  look.dt_s = 15.0;
  const AlarmEvents events = rules.judge(look, rig_limits());
  ASSERT_EQ(events.count, 1);
  EXPECT_EQ(events.list[0].kind, AlarmKind::kGas);
  look.gas_pct = 0.4f;
  EXPECT_EQ(rules.judge(look, rig_limits()).count, 1);
  EXPECT_FALSE(rules.raised(AlarmKind::kGas));
}

TEST(AlarmRules, ValuesAreWrittenWithThePanelsDecimals) {
  EXPECT_EQ(alarm_value_text(AlarmKind::kGas, 2.6123f), "2.61");
  EXPECT_EQ(alarm_value_text(AlarmKind::kWob, 261.26f), "261.3");
  EXPECT_EQ(alarm_value_text(AlarmKind::kKick, 68.24f), "68.2");
  EXPECT_EQ(alarm_value_text(AlarmKind::kLosses, kNaN), "");
  EXPECT_EQ(alarm_unit(AlarmKind::kWob), "kN");
  EXPECT_EQ(alarm_unit(AlarmKind::kGas), "%");
}

}  // namespace
}  // namespace kvr
