// SPDX-License-Identifier: MIT

#include "operator/auto_rules.h"

#include <gtest/gtest.h>

#include <cmath>

#include "acquisition/depth.h"

namespace kvr {
namespace {

// Thresholds: pump on above flow 30 %, off below 10 %; hook loaded above
// 200 kN, not below 100 kN.
struct Case {
  const char* what;
  float flow;
  float load;
  // Each row has the auto bit set here, since without it the rules leave ZT alone.
  uint8_t zt_before;
  uint8_t zt_after;
};

// Being constants, combinations such as A | P, which have type int, can fill the uint8_t fields in
// braces without a narrowing error.
constexpr uint8_t A = zt::kAuto, H = zt::kHookLoaded, P = zt::kPumpOn;

TEST(AutoRulesTest, ThresholdsAreStrictAndBetweenThemTheBitStays) {
  // The bounds themselves fire nothing, and a NaN reading compares false both ways, so its bits
  // stay too. In the row where both pairs fire, flow 50 > 30 sets P while load 50 < 100 clears H,
  // turning A | H into A | P.
  const Case cases[] = {
      {"flow above upper sets pump", 30.5f, 150.0f, A, A | P},
      {"flow at upper keeps pump off", 30.0f, 150.0f, A, A},
      {"flow below lower clears pump", 9.9f, 150.0f, A | P, A},
      {"flow at lower keeps pump on", 10.0f, 150.0f, A | P, A | P},
      {"flow between keeps pump on (set by the button)", 20.0f, 150.0f, A | P, A | P},
      {"flow between keeps pump off", 20.0f, 150.0f, A, A},
      {"load above upper sets hook", 20.0f, 200.1f, A, A | H},
      {"load at upper keeps hook off", 20.0f, 200.0f, A, A},
      {"load below lower clears hook", 20.0f, 99.0f, A | H, A},
      {"load at lower keeps hook", 20.0f, 100.0f, A | H, A | H},
      {"both pairs fire at once", 50.0f, 50.0f, A | H, A | P},
      {"other bits untouched", 50.0f, 300.0f, A | 0x38, A | 0x38 | P | H},
      {"NaN readings change nothing", std::nanf(""), std::nanf(""), A | H, A | H},
  };
  for (const Case& c : cases) {
    // A fresh State for each row keeps one row's result from feeding the next.
    State st;
    st.XXX[xxx::kPumpOnUpper] = 30.0f;
    st.XXX[xxx::kPumpOnLower] = 10.0f;
    st.XXX[xxx::kHookLoadUpper] = 200.0f;
    st.XXX[xxx::kHookLoadLower] = 100.0f;
    st.YYY[yyy::kReturnFlow] = c.flow;
    st.YYY[yyy::kHookLoad] = c.load;
    st.ZT = c.zt_before;
    auto_rules(st);
    // The whole byte is compared, so a change to an unrelated bit fails the row as well.
    EXPECT_EQ(st.ZT, c.zt_after) << c.what;
  }
}

TEST(AutoRulesTest, ThresholdsTheWrongWayRoundClearTheBit) {
  // Upper below lower with the reading between them: the setting rule fires,
  // then the clearing rule, so the bit ends cleared.
  for (uint8_t before : {A, uint8_t(A | P | H)}) {
    State st;
    st.XXX[xxx::kPumpOnUpper] = 10.0f;
    st.XXX[xxx::kPumpOnLower] = 30.0f;
    st.XXX[xxx::kHookLoadUpper] = 100.0f;
    st.XXX[xxx::kHookLoadLower] = 200.0f;
    // Flow 20 is above 10 and below 30, and load 150 is above 100 and below 200, so both rules of
    // each pair apply.
    st.YYY[yyy::kReturnFlow] = 20.0f;
    st.YYY[yyy::kHookLoad] = 150.0f;
    st.ZT = before;
    auto_rules(st);
    EXPECT_EQ(st.ZT, A);
  }
}

TEST(AutoRulesTest, NothingOutsideAutoMode) {
  State st;
  st.XXX[xxx::kPumpOnUpper] = 30.0f;
  st.XXX[xxx::kHookLoadUpper] = 200.0f;
  // Both readings exceed their upper thresholds, so in auto mode they would set both bits.
  st.YYY[yyy::kReturnFlow] = 90.0f;
  st.YYY[yyy::kHookLoad] = 900.0f;
  st.ZT = 0;
  auto_rules(st);
  EXPECT_EQ(st.ZT, 0);
}

TEST(AutoRulesTest, PumpSwitchedOnByTheRuleGetsNoJointAddition) {
  State st;
  st.XXX[xxx::kPumpOnUpper] = 30.0f;
  st.YYY[yyy::kReturnFlow] = 50.0f;
  // A non-zero length makes an addition visible in ZTWZ, and a reset of the length visible too.
  st.YYY[yyy::kJointLength] = 9.5f;
  st.ZTWZ = 1000000;
  st.ZT = A;
  auto_rules(st);
  // Only the pump bit is tested, as the hook-load inputs are not set here.
  EXPECT_TRUE(st.ZT & P);
  EXPECT_EQ(st.ZTWZ, 1000000);
  EXPECT_EQ(st.YYY[yyy::kJointLength], 9.5f);
}

}  // namespace
}  // namespace kvr
