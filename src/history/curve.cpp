// SPDX-License-Identifier: MIT

#include "history/curve.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "shared/truncate.h"

namespace kvr {
namespace {

// Window geometry (pixels).
constexpr int kBoxX = 408, kBoxY = 92, kBoxW = 200, kBoxH = 252;
constexpr int kGridTop = 96, kGridBottom = 340, kGridStep = 40;
constexpr int kPlotX = 413, kPlotW = 190, kRowY = 97;
constexpr int kLabelX = 416, kHeaderX = 416, kHeaderY = 97;
// Rows that may carry a depth grid line and label; the rows above are the
// header's, the rows below would be cut off by the window's edge.
constexpr int kFirstGridRow = 17, kLastGridRow = 235;

constexpr uint8_t kPointColour = 4, kLineColour = 0, kLabelColour = 1, kHeaderColour = 0;

// Drilling time summed over one drilling-time interval: records s … s + n − 1.
// A record the store cannot give counts as 0.
float interval_sum(HistoryStore& store, uint16_t s, uint16_t n) {
  float sum = 0.0f;
  for (uint16_t m = 0; m < n; ++m) {
    float t = 0.0f;
    store.loaddata(0, static_cast<uint16_t>(s + m), &t);
    sum += t;
  }
  return sum;
}

}  // namespace

std::array<float, 6> curve_scales(uint16_t QTZT) {
  std::array<float, 6> XTIME = {1.9f, 7.6f, 3.8f, 190.0f / 6000.0f, 0.038f, 0.38f};
  XTIME[1] = static_cast<float>(190.0 / (QTZT * 20 + 5));
  return XTIME;
}

int curve_full_scale(float scale) { return trunc32(190.0 / static_cast<double>(scale)); }

std::string curve_header(const State& st, int field) {
  const float scale = curve_scales(st.QTZT)[field];
  return "X:" + st.YT[st.tab[field]].name + "(0-" + std::to_string(curve_full_scale(scale)) +
         ")Y:" + st.YT[yyy::kHoleDepth].name;
}

std::string curve_label(uint16_t r, int width, int decimals, float v) {
  char depth[16];
  std::snprintf(depth, sizeof depth, "%6.1f=", r / 10.0);
  return depth + field_text_or_mark(width, decimals, v);
}

uint16_t curve_top_for_depth(float hole_depth_m) {
  const uint16_t product = static_cast<uint16_t>(10 * trunc_u16(hole_depth_m));
  return product > kCurveRows ? static_cast<uint16_t>(product - kCurveRows) : uint16_t{1};
}

void redraw(State& st, ui::Kit& kit, HistoryStore& store) {
  const std::array<float, 6> XTIME = curve_scales(st.QTZT);
  // The field scroll box keeps HNewpos in 0..5; anything else shows the last field.
  const int field = std::min<int>(st.HNewpos, 5);
  // Records per drilling-time interval; start-up makes 0 into 10.
  const uint16_t interval = st.XXX9 != 0 ? st.XXX9 : uint16_t{10};
  const double deepest = static_cast<double>(st.YYY[yyy::kHoleDepth]) * 10.0;
  const Label& label = st.YT[st.tab[field]];

  kit._Background = 15;
  kit._Box(kBoxX, kBoxY, kBoxW, kBoxH);
  for (int c = 1; c <= 4; ++c) {
    kit.draw_line(kBoxX + kGridStep * c, kGridTop, kBoxX + kGridStep * c, kGridBottom, kLineColour);
  }

  float TTT = 0.0f;
  for (int i = 0; i < kCurveRows; ++i) {
    const uint16_t r = static_cast<uint16_t>(st.Newpos + i);
    float v = std::numeric_limits<float>::quiet_NaN();  // no point when the store cannot give it
    if (field == 0) {
      // Every row of an interval carries the interval's total: a staircase.
      if (i == 0 || r % interval == 0) TTT = interval_sum(store, static_cast<uint16_t>(r - r % interval), interval);
      v = TTT;
    } else {
      store.loaddata(field, r, &v);
    }

    const bool recorded = static_cast<double>(r) <= deepest;
    if (recorded && v > -1.0f && v < 10000.0f) {
      const int32_t pos = std::clamp(trunc32(static_cast<double>(XTIME[field]) * static_cast<double>(v)), 0, kPlotW);
      kit._PutPixel(kPlotX + pos, kRowY + i, kPointColour);
    }

    if (i >= kFirstGridRow && i <= kLastGridRow && (r % 100 == 0 || r % 100 == 50)) {
      kit.draw_line(kBoxX, kRowY + i, kBoxX + kBoxW - 1, kRowY + i, kLineColour);
      if (recorded) {
        kit.drawxytiny(kLabelX, kRowY + 1 + i, kLabelColour,
                       curve_label(r, label_width(label), label_decimals(label), v));
      }
    }
  }

  kit.drawxys(kHeaderX, kHeaderY, kHeaderColour, curve_header(st, field));
}

}  // namespace kvr
