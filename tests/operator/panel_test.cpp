// SPDX-License-Identifier: MIT

// The measurement panel's weekday arithmetic, its redraw rule, and the
// figures that must stay inside their boxes whatever the value.
#include "operator/panel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shared/gb2312.h"
#include "shared/state.h"
#include "support/big_figures.h"
#include "support/kit_fixture.h"
#include "ui/big_font.h"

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
  st.YYY[yyy::kHoleDepth] = 1234.561f;
  panel.parameters_init();
  panel.parameters_update();
  mark();
  st.YYY[yyy::kHoleDepth] = 1234.564f;
  panel.parameters_update();
  EXPECT_TRUE(marked());
  st.YYY[yyy::kHoleDepth] = 1234.57f;
  panel.parameters_update();
  EXPECT_FALSE(marked());
}

TEST_F(PanelTest, FirstRefreshRedrawsOnlyValuesOtherThanOne) {
  // lstYYY starts at 1.0 for the visible slots: a value of 1.0 is taken as drawn.
  st.YYY[yyy::kHoleDepth] = 1.0f;
  st.YYY[yyy::kLagDepth] = 2.0f;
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
  EXPECT_EQ(st.YYY[yyy::kCurrentMetreTime], 3.25f);
}

TEST_F(PanelTest, DateTextCarriesTheWeekday) { EXPECT_EQ(utf8_from_gb(panel.dispdate()), "24-03-15 星期五"); }

TEST(FigureText, AValueLongerThanItsFieldShowsTheOverflowMark) {
  const State st;
  const Label& two = st.YT[0];   // 井深: 7 characters, 2 decimals
  const Label& one = st.YT[14];  // 钩载: 7 characters, 1 decimal
  const struct {
    const Label& label;
    float value;
    const char* shown;
  } cases[] = {
      {two, 1500.004f, "1500.00"},
      {two, 9999.99f, "9999.99"},
      {two, -999.99f, "-999.99"},
      {two, 10000.0f, "----.--"},
      {two, 9999.996f, "----.--"},
      {two, 28334.0f, "----.--"},
      {two, -1000.0f, "----.--"},
      {two, -21474.84f, "----.--"},
      {two, 1e38f, "----.--"},
      {two, -1e38f, "----.--"},
      {one, 99999.9f, "99999.9"},
      {one, 100000.0f, "-----.-"},
      {two, std::numeric_limits<float>::quiet_NaN(), "    nan"},  // drawn blank, as always
  };
  for (const auto& c : cases) EXPECT_EQ(Panel::figure_text(c.label, c.value), c.shown) << c.value;
  // Whatever a label shows, it fits the box.
  for (const Label& l : st.YT)
    for (float v : {0.0f, 1e38f, -1e38f})
      EXPECT_LE(ui::big_text_width(Panel::figure_text(l, v)), Panel::kFigureBoxW) << utf8_from_gb(l.name);
}

TEST_F(PanelTest, AnOverlongFigureStaysInItsBoxAndLeavesNoTrace) {
  // Slot s's box: x from 40 + 184 · (s / 4), y from 66 + 72 · (s % 4), 168 × 48.
  for (int slot = 0; slot < 8; ++slot) {
    const int x = 40 + 184 * (slot / 4), y = 66 + 72 * (slot % 4);
    const size_t i = st.dispord[st.DS][static_cast<size_t>(slot)];
    for (float huge : {28334.0f, -21474.84f, 1e38f, -1e38f}) {
      for (float& v : st.YYY) v = 12.34f;
      st.ZMZS = 12.34f;
      panel.parameters_init();
      const Screen normal = fx.screen;
      const std::string shown = test::read_big_figures(fx.screen, x, y, Panel::kFigureBoxW - 12, 10);

      st.YYY[i] = huge;
      if (i == 13) st.ZMZS = huge;
      panel.parameters_update();
      for (int py = 0; py < Screen::kHeight; ++py)
        for (int px = 0; px < Screen::kWidth; ++px)
          if (px < x || px >= x + Panel::kFigureBoxW || py < y || py >= y + 48) {
            ASSERT_EQ(fx.screen.at(px, py), normal.at(px, py))
                << "slot " << slot << ", " << huge << ": " << px << "," << py << " outside the box";
          }
      EXPECT_EQ(test::read_big_figures(fx.screen, x, y, Panel::kFigureBoxW - 12, 10), "----.--")
          << "slot " << slot << ", " << huge;

      // Back to an ordinary value: the screen is as if nothing had happened.
      st.YYY[i] = 12.34f;
      if (i == 13) st.ZMZS = 12.34f;
      panel.parameters_update();
      EXPECT_EQ(test::read_big_figures(fx.screen, x, y, Panel::kFigureBoxW - 12, 10), shown);
      EXPECT_TRUE(fx.screen.pixels == normal.pixels) << "slot " << slot << ", " << huge << ": a trace is left";
    }
  }
}

}  // namespace
}  // namespace kvr
