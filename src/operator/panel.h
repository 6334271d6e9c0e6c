// SPDX-License-Identifier: MIT

// The measurement panel (eight large figures) and the date and clock boxes.
#pragma once

#include <string>

#include "platform/clock.h"
#include "shared/state.h"
#include "ui/kit.h"

namespace kvr {

class Panel {
 public:
  Panel(State& st, ui::Kit& kit, Clock& clock) : st_(st), kit_(kit), clock_(clock) {}

  // Draws the whole panel from the current values.
  void parameters_init();
  // Redraws only the figures whose displayed value changed;
  // YYY[yyy::kCurrentMetreTime] ← ZMZS.
  void parameters_update();
  // Draws the date box; returns the text drawn (GB2312).
  std::string dispdate();
  // 0: the current time; 1: "请稍候..."; 2: "请重开机".
  void disptime(int T);
  // Weekday of a date, 0 = Sunday … 6 = Saturday.
  static int Compute_Day(int day, int month, int year);

  // Width in pixels of a figure's box.
  static constexpr int kFigureBoxW = 168;
  // What a figure's box shows for a value: the label's text of it, or,
  // when that is longer than the label's field (or wider than the box),
  // the field's overflow mark ("----.--", see overflow_mark).
  static std::string figure_text(const Label& l, float value);

 private:
  void draw_slot_value(int slot, float value);
  State& st_;
  ui::Kit& kit_;
  Clock& clock_;
};

}  // namespace kvr
