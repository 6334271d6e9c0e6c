// SPDX-License-Identifier: MIT

// The curve window, checked on the framebuffer's pixels.
#include "history/curve.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "shared/gb2312.h"
#include "support/history/history_rig.h"

namespace kvr::test {
namespace {

constexpr int kPoint = 4;

// Row i of the window is pixel row 97 + i; the plot spans x 413 … 603.
int row_y(int i) { return 97 + i; }

// Colour-4 pixels of window row i, by x.
std::vector<int> points_in_row(const Screen& s, int i) {
  std::vector<int> xs;
  for (int x = 409; x < 608; ++x)
    if (s.at(x, row_y(i)) == kPoint) xs.push_back(x);
  return xs;
}

// Across the window, x 408 … 607 (the scroll box begins at x 608).
bool grid_line_at(const Screen& s, int i) {
  for (int x = 408; x <= 607; ++x)
    if (s.at(x, row_y(i)) != 0) return false;
  return true;
}

// Label pixels (colour 1) below window row i, in the label's band.
int label_pixels_below(const Screen& s, int i) {
  int n = 0;
  for (int y = row_y(i) + 1; y < row_y(i) + 8; ++y)
    for (int x = 416; x < 600; ++x) n += s.at(x, y) == 1;
  return n;
}

struct CurveRig : HistoryRig {
  CurveRig() {
    EXPECT_EQ(store.loaddisk(1), 1);
    st.XXX9 = 10;
  }
  // Puts value v into field `field` of record r, memory only.
  void put(int field, uint16_t r, float v) {
    set_record({}, 0);
    for (int k = 0; k < kRecordFields; ++k) {
      float old = 0;
      store.loaddata(k, r, &old);
      st.YYY[st.tab[k]] = k == field ? v : old;
    }
    store.savedata(r);
  }
};

TEST(CurveScale, FullScalesOfTheHeader) {
  const int expected[6] = {100, 5, 50, 6000, 5000, 500};
  std::array<float, 6> scales = curve_scales(0);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(curve_full_scale(scales[k]), expected[k]) << "field " << k;
  EXPECT_EQ(curve_full_scale(curve_scales(1)[1]), 25);
  EXPECT_EQ(scales[3], 0.0316666663f);
}

TEST(CurveHeader, NamesTheFieldItsScaleAndTheDepth) {
  State st;
  EXPECT_EQ(utf8_from_gb(curve_header(st, 1)), "X:总烃峰值(0-5)Y:井深");
  st.QTZT = 1;
  EXPECT_EQ(utf8_from_gb(curve_header(st, 1)), "X:总烃峰值(0-25)Y:井深");
  EXPECT_EQ(utf8_from_gb(curve_header(st, 0)), "X:钻时(0-100)Y:井深");
  EXPECT_EQ(utf8_from_gb(curve_header(st, 4)), "X:钩载(0-5000)Y:井深");
}

TEST(CurveLabel, DepthAndValueRightAligned) {
  EXPECT_EQ(curve_label(250, 7, 2, 0.5f), "  25.0=   0.50");
  EXPECT_EQ(curve_label(1000, 7, 1, 1234.56f), " 100.0= 1234.6");
  EXPECT_EQ(curve_label(59950, 7, 2, 0.0f), "5995.0=   0.00");
}

TEST(CurveLabel, AValueLongerThanItsFieldShowsTheOverflowMark) {
  EXPECT_EQ(curve_label(14800, 7, 2, 3e38f), "1480.0=----.--");
  EXPECT_EQ(curve_label(14800, 7, 2, -3e38f), "1480.0=----.--");
  EXPECT_EQ(curve_label(14800, 7, 2, 9999.99f), "1480.0=9999.99");  // the widest that fits
  EXPECT_EQ(curve_label(14800, 7, 2, 10000.0f), "1480.0=----.--");
  EXPECT_EQ(curve_label(14800, 7, 2, -999.99f), "1480.0=-999.99");
  EXPECT_EQ(curve_label(14800, 7, 1, 123456.7f), "1480.0=-----.-");
  EXPECT_EQ(curve_label(65535, 7, 1, 1e9f), "6553.5=-----.-");
}

TEST(CurveTop, FollowsTheDepthInWholeMetres) {
  const std::pair<float, uint16_t> cases[] = {
      {0.0f, 1}, {12.3f, 1}, {24.2f, 1}, {24.9f, 1}, {25.0f, 8}, {30.0f, 58}, {30.99f, 58}, {6000.0f, 59758},
  };
  for (auto [depth, top] : cases) EXPECT_EQ(curve_top_for_depth(depth), top) << depth;
}

TEST(Curve, ThirtyMetresPointsOnEveryRowAndGridEveryFiveMetres) {
  CurveRig rig;
  rig.st.YYY[yyy::kHoleDepth] = 30.0f;
  rig.st.Newpos = 58;
  rig.st.HNewpos = 4;  // hook load: 0.038 px/kN
  // Values 0, 30 and 60 kN land on x 413, 414, 415: left of the header text.
  for (uint16_t r = 58; r <= 299; ++r) rig.put(4, r, 30.0f * (r % 3));
  redraw(rig.st, rig.kit, rig.store);

  EXPECT_EQ(rig.kit._Background, 15);
  const int grid_rows[] = {42, 92, 142, 192};
  for (int i = 0; i < kCurveRows; ++i) {
    const bool grid = std::find(std::begin(grid_rows), std::end(grid_rows), i) != std::end(grid_rows);
    EXPECT_EQ(grid_line_at(rig.screen, i), grid) << "row " << i;
    if (grid) {
      EXPECT_GT(label_pixels_below(rig.screen, i), 20) << "label of row " << i;
    } else {
      const int r = 58 + i;
      EXPECT_EQ(points_in_row(rig.screen, i), std::vector<int>{413 + r % 3}) << "row " << i;
    }
  }
  // The vertical grid lines, y 96 … 340.
  for (int x : {448, 488, 528, 568}) {
    EXPECT_EQ(rig.screen.at(x, 96), 0);
    EXPECT_EQ(rig.screen.at(x, 340), 0);
    EXPECT_EQ(rig.screen.at(x, 341), 15);
  }
  // The header, in colour 0, over the top rows.
  int header = 0;
  for (int y = 97; y < 113; ++y)
    for (int x = 416; x < 600; ++x) header += rig.screen.at(x, y) == 0 && x % 40 != 8;
  EXPECT_GT(header, 100);
}

TEST(Curve, ShallowHoleLeavesRowsBelowTheDepthEmpty) {
  CurveRig rig;
  rig.st.YYY[yyy::kHoleDepth] = 12.3f;
  rig.st.Newpos = 1;
  rig.st.HNewpos = 1;
  for (uint16_t r = 1; r <= 242; ++r) rig.put(1, r, 0.0f);
  redraw(rig.st, rig.kit, rig.store);

  for (int i = 0; i < kCurveRows; ++i) {
    const int r = 1 + i;
    const bool grid = r == 50 || r == 100 || r == 150 || r == 200;
    EXPECT_EQ(grid_line_at(rig.screen, i), grid) << "r " << r;
    if (grid) continue;
    EXPECT_EQ(points_in_row(rig.screen, i).size(), r <= 123 ? 1u : 0u) << "r " << r;
  }
  EXPECT_GT(label_pixels_below(rig.screen, 49), 20);
  EXPECT_GT(label_pixels_below(rig.screen, 99), 20);
  EXPECT_EQ(label_pixels_below(rig.screen, 149), 0);
  EXPECT_EQ(label_pixels_below(rig.screen, 199), 0);
}

struct PointCase {
  float value;
  int x;  // -1: no point
};

TEST(Curve, PointPositionsAndValuesWithoutAPoint) {
  const PointCase cases[] = {
      {0.0f, 413},
      {-0.5f, 413},
      {-1.0f, -1},
      {-5.0f, -1},
      {1000.0f, 450},
      {5000.0f, 602},
      {6000.0f, 603},
      {9999.0f, 603},
      {10000.0f, -1},
      {std::numeric_limits<float>::quiet_NaN(), -1},
      {std::numeric_limits<float>::infinity(), -1},
  };
  CurveRig rig;
  rig.st.YYY[yyy::kHoleDepth] = 100.0f;
  rig.st.Newpos = 1;
  rig.st.HNewpos = 4;  // hook load
  // Rows 20, 21, … : below the header and clear of the grid rows 49 and 99.
  // 0.038f is a little below 0.038, so 1000 kN gives 37.99… px and 5000 kN 189.99… px.
  for (size_t n = 0; n < std::size(cases); ++n) rig.put(4, static_cast<uint16_t>(21 + n), cases[n].value);
  redraw(rig.st, rig.kit, rig.store);
  for (size_t n = 0; n < std::size(cases); ++n) {
    std::vector<int> expected;
    if (cases[n].x >= 0) expected.push_back(cases[n].x);
    EXPECT_EQ(points_in_row(rig.screen, 20 + static_cast<int>(n)), expected) << "value " << cases[n].value;
  }
}

TEST(Curve, TotalHydrocarbonScaleFollowsTheSensor) {
  for (uint16_t qtzt : {0, 1}) {
    CurveRig rig;
    rig.st.QTZT = qtzt;
    rig.st.YYY[yyy::kHoleDepth] = 100.0f;
    rig.st.HNewpos = 1;
    rig.put(1, 31, 0.5f);
    rig.put(1, 32, 30.0f);
    redraw(rig.st, rig.kit, rig.store);
    // 38 px/% with the catalytic sensor, 7.6 px/% with thermal conductivity.
    EXPECT_EQ(points_in_row(rig.screen, 30), std::vector<int>{qtzt ? 416 : 432}) << qtzt;
    EXPECT_EQ(points_in_row(rig.screen, 31), std::vector<int>{603}) << qtzt;
  }
}

TEST(Curve, DrillingTimeIsAStaircaseOfIntervalTotals) {
  CurveRig rig;
  rig.st.YYY[yyy::kHoleDepth] = 100.0f;
  rig.st.Newpos = 25;  // row 0 is in the middle of the interval 20 … 29
  rig.st.HNewpos = 0;
  for (uint16_t r = 20; r < 30; ++r) rig.put(0, r, 0.1f);  // total 1: x 414
  for (uint16_t r = 40; r < 50; ++r) rig.put(0, r, 1.0f);  // total 10: 1.9f × 10 = 18.99… → x 431
  for (uint16_t r = 50; r < 60; ++r) rig.put(0, r, 2.5f);  // total 25: 47.49… → x 460
  rig.put(0, 65, 100.0f);                                  // total 100: 189.99… → x 602
  redraw(rig.st, rig.kit, rig.store);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(points_in_row(rig.screen, i), std::vector<int>{414}) << i;
  for (int i = 5; i < 15; ++i) EXPECT_EQ(points_in_row(rig.screen, i), std::vector<int>{413}) << i;
  for (int i = 15; i < 25; ++i) EXPECT_EQ(points_in_row(rig.screen, i), std::vector<int>{431}) << i;
  for (int i = 26; i < 35; ++i) EXPECT_EQ(points_in_row(rig.screen, i), std::vector<int>{460}) << i;
  for (int i = 35; i < 45; ++i) EXPECT_EQ(points_in_row(rig.screen, i), std::vector<int>{602}) << i;
}

// Whatever the history holds, nothing the curve draws leaves its window
// (x 408 … 607, y 92 … 343): neither a label of a value far beyond its
// field, nor a grid line, nor the header of any field with either sensor.
TEST(Curve, NothingIsDrawnOutsideTheWindow) {
  constexpr uint8_t kUntouched = 9;
  for (uint16_t QTZT : {0, 1}) {
    for (uint16_t field = 0; field < 6; ++field) {
      CurveRig rig;
      rig.st.YYY[yyy::kHoleDepth] = 100.0f;
      rig.st.QTZT = QTZT;
      rig.st.HNewpos = field;
      const std::pair<uint16_t, float> put[] = {
          {50, 3e38f}, {100, -3e38f}, {150, std::numeric_limits<float>::infinity()}, {200, 9e9f}};
      for (auto [r, v] : put) rig.put(field, r, v);
      std::fill(rig.screen.pixels.begin(), rig.screen.pixels.end(), kUntouched);
      redraw(rig.st, rig.kit, rig.store);
      long outside = 0;
      for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
          if ((x < 408 || x > 607 || y < 92 || y > 343) && rig.screen.at(x, y) != kUntouched) ++outside;
      EXPECT_EQ(outside, 0) << "field " << field << ", QTZT " << QTZT;
      EXPECT_TRUE(grid_line_at(rig.screen, 49)) << "field " << field;  // r = 50
    }
  }
}

TEST(Curve, RepaintLeavesNothingOfThePreviousPicture) {
  CurveRig rig;
  rig.st.YYY[yyy::kHoleDepth] = 100.0f;
  rig.st.HNewpos = 5;
  rig.put(5, 40, 100.0f);  // weight on bit: 0.38f × 100 = 37.99… → x 450
  redraw(rig.st, rig.kit, rig.store);
  EXPECT_EQ(points_in_row(rig.screen, 39), std::vector<int>{450});
  rig.st.Newpos = 2;
  redraw(rig.st, rig.kit, rig.store);
  EXPECT_EQ(points_in_row(rig.screen, 39), std::vector<int>{413});
  EXPECT_EQ(points_in_row(rig.screen, 38), std::vector<int>{450});
}

}  // namespace
}  // namespace kvr::test
