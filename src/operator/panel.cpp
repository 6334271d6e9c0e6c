// SPDX-License-Identifier: MIT

#include "operator/panel.h"

#include <algorithm>
#include <cstdio>

#include "shared/gb2312.h"
#include "shared/truncate.h"
#include "ui/big_font.h"

namespace kvr {
namespace {

// Draws the eight-figure panel and the date and clock boxes. Row DS of dispord gives each slot an
// index that picks both its value in YYY and its label in YT. A full draw paints frames, names and
// figures; the periodic update repaints figures alone, comparing each value with the copy in
// lstYYY.
constexpr int kPanelX = 16, kPanelY = 14, kPanelW = 392, kPanelH = 346;

// Slots 0 to 3 run down the left column and 4 to 7 down the right: slot 5 lies at x 224, y 138.
int slot_x(int slot) { return 40 + 184 * (slot / 4); }
int slot_y(int slot) { return 66 + 72 * (slot % 4); }

// The displayed value as a whole number of its last decimal, the way the
// refresh decides whether a figure changed.
int32_t displayed(float v, int decimals) {
  int k = 1;
  for (int i = 0; i < decimals; ++i) k *= 10;
  float scaled = v * static_cast<float>(k);
  // With one decimal, 12.31 and 12.34 both give 123 and count as the same figure, while 12.36
  // gives 124.
  return trunc32(static_cast<double>(scaled) + 0.5);
}

}  // namespace

std::string Panel::figure_text(const Label& l, float value) {
  const std::string text = field_text_or_mark(label_width(l), label_decimals(l), value);
  // A text may keep to its field and still be too wide in the big font, so its pixel width is
  // checked as well.
  if (ui::big_text_width(text) <= kFigureBoxW) return text;
  return overflow_mark(label_width(l), label_decimals(l));
}

void Panel::draw_slot_value(int slot, float value) {
  const Label& l = st_.YT[st_.dispord[st_.DS][slot]];
  kit_.drawxybig(slot_x(slot), slot_y(slot), 10, 0, figure_text(l, value));
}

void Panel::parameters_init() {
  kit_._Background = 15;
  kit_.delight_mouse();
  kit_._Box(kPanelX, kPanelY, kPanelW, kPanelH);
  kit_.outxys(22, 20, 4, gb("钻井参数显示"));
  kit_._Block(20, 38, 15, 2, 4);
  for (int slot = 0; slot < 8; ++slot) {
    int c = slot / 4, r = slot % 4;
    int i = st_.dispord[st_.DS][slot];
    const Label& l = st_.YT[i];
    kit_.outxys(5 + 23 * c, 48 + 72 * r, 0, l.name);
    kit_.outxys(15 + 23 * c, 48 + 72 * r, 0, l.unit);
    int x = slot_x(slot), y = slot_y(slot);
    kit_._Bar(x, y, kFigureBoxW, 48, 0, 0xFFFF0000);
    kit_.draw_rectangle(x, y, x + kFigureBoxW - 1, y + 47, kit_._BoxLineColor);
    kit_._Hole(x + 1, y + 1, kFigureBoxW - 2, 46, 15, 8, 2);
    draw_slot_value(slot, st_.YYY[i]);
  }
  kit_.light_mouse();
}

void Panel::parameters_update() {
  kit_._Background = 15;
  kit_.delight_mouse();
  // Copied before the loop, so that a slot showing this value is compared with the present count.
  st_.YYY[yyy::kCurrentMetreTime] = static_cast<float>(st_.ZMZS);
  for (int slot = 0; slot < 8; ++slot) {
    float v = st_.YYY[st_.dispord[st_.DS][slot]];
    int d = label_decimals(st_.YT[st_.dispord[st_.DS][slot]]);
    if (displayed(v, d) != displayed(st_.lstYYY[slot], d)) {
      draw_slot_value(slot, v);
      // Stored only on a redraw, so slow drift adds up against the old value until the displayed
      // figure changes.
      st_.lstYYY[slot] = v;
    }
  }
  kit_.light_mouse();
}

int Panel::Compute_Day(int day, int month, int year) {
  // January and February count as months 13 and 14 of the year before, which puts the leap day at
  // the year's end. For 1 January 2000 the sum is 1 + 36 + 2498 + 4 - 19 - 1 = 2519, and 2519 % 7
  // = 6, a Saturday.
  if (month < 3) {
    month += 12;
    year -= 1;
  }
  int32_t y = year;
  return static_cast<int>((day + (month + 1) * 26 / 10 + y * 125 / 100 + y / 400 - y / 100 - 1) % 7);
}

std::string Panel::dispdate() {
  static const char* const kWeekday[7] = {"日", "一", "二", "三", "四", "五", "六"};
  kit_._Box(408, 14, 136, 30);
  DateRecord d = clock_.now().date;
  int w = Compute_Day(d.day, d.month, d.year);
  if (w < 0) w += 7;  // dates before year 1 only; keeps the table index sane
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%02d ", d.year % 100, d.month, d.day);
  std::string text = buf + gb("星期") + gb(kWeekday[w]);
  kit_.outxys(52, 20, 1, text);
  return text;
}

void Panel::disptime(int T) {
  kit_._Box(544, 14, 80, 30);
  TimeRecord t = clock_.now().time;
  std::string text;
  if (T == 1) {
    text = gb("请稍候...");
  } else if (T == 2) {
    text = gb("请重开机");
  } else {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%2d:%02d:%02d", t.hour, t.minute, t.second);
    text = buf;
  }
  kit_.outxys(69, 20, 1, text);
  if (t.hour == 0 && t.minute == 0 && t.second == 0) dispdate();
}

}  // namespace kvr
