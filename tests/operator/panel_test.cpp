// The measurement panel's weekday arithmetic and its redraw rule.
#include "operator/panel.h"

#include <gtest/gtest.h>

#include "shared/gb2312.h"
#include "shared/state.h"
#include "support/kit_fixture.h"

namespace kvr {
namespace {

TEST(ComputeDay, KnownDates) {
  struct Case {
    int day, month, year, weekday;
  } cases[] = {{1, 1, 2000, 6}, {29, 2, 2024, 4}, {1, 3, 1998, 0}, {1, 1, 2024, 1}, {31, 12, 2099, 4}};
  for (const Case& c : cases)
    EXPECT_EQ(Panel::Compute_Day(c.day, c.month, c.year), c.weekday) << c.day << "." << c.month << "." << c.year;
}

struct PanelTest : ::testing::Test {
  test::KitFixture fx;
  State st;
  Panel panel{st, fx.kit, fx.clock};
  // A pixel inside slot 0's value window that a redraw always repaints.
  static constexpr int kProbeX = 41, kProbeY = 67;
  void mark() { fx.kit._PutPixel(kProbeX, kProbeY, 13); }
  bool marked() const { return fx.screen.at(kProbeX, kProbeY) == 13; }
};

TEST_F(PanelTest, ChangeBelowDisplayPrecisionIsNotRedrawn) {
  st.YYY[0] = 1234.561f;
  panel.parameters_init();
  panel.parameters_update();
  mark();
  st.YYY[0] = 1234.564f;
  panel.parameters_update();
  EXPECT_TRUE(marked());
  st.YYY[0] = 1234.57f;
  panel.parameters_update();
  EXPECT_FALSE(marked());
}

TEST_F(PanelTest, FirstRefreshRedrawsOnlyValuesOtherThanOne) {
  // lstYYY starts at 1.0 for the visible slots: a value of 1.0 is taken as drawn.
  st.YYY[0] = 1.0f;
  st.YYY[1] = 2.0f;
  panel.parameters_init();
  mark();
  fx.kit._PutPixel(kProbeX, kProbeY + 72, 13);  // slot 1
  panel.parameters_update();
  EXPECT_TRUE(marked());
  EXPECT_NE(fx.screen.at(kProbeX, kProbeY + 72), 13);
}

TEST_F(PanelTest, UpdateCopiesTheCurrentMetresDrillingTime) {
  st.ZMZS = 3.25f;
  panel.parameters_update();
  EXPECT_EQ(st.YYY[13], 3.25f);
}

TEST_F(PanelTest, DateTextCarriesTheWeekday) { EXPECT_EQ(utf8_from_gb(panel.dispdate()), "24-03-15 星期五"); }

}  // namespace
}  // namespace kvr
