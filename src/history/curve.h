// SPDX-License-Identifier: MIT

// The curve window on the right of the main screen: one history field
// plotted against depth, one pixel row per record (0.1 m), 242 rows from
// the record `Newpos`, with a depth grid every 5 m, depth labels and a
// header naming the field and its full scale.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "history/history_store.h"
#include "shared/state.h"
#include "ui/kit.h"

namespace kvr {

inline constexpr int kCurveRows = 242;

// Pixels per unit of each record field. Single-precision constants; the
// total-hydrocarbon scale follows the sensor in use (QTZT 1: 0..25 %, else
// 0..5 %).
std::array<float, 6> curve_scales(uint16_t QTZT);

// The full scale shown in the header: trunc(190 / scale), formed in double
// precision so that 1.9f gives 100, 7.6f gives 25 and so on.
int curve_full_scale(float scale);

// "X:%s(0-%d)Y:%s": name and full scale of record field 0..5, then the
// name of the hole depth (GB2312).
std::string curve_header(const State& st, int field);

// "%6.1f=%*.*f": depth of record r, then the value in the field's width
// and decimals, or the field's overflow mark when the value is longer than
// the field, so that no label runs out of the window.
std::string curve_label(uint16_t r, int width, int decimals, float v);

// The top record of the window that follows the drilling: 10 × whole
// metres of hole depth − 242 when that exceeds 0, else 1, in the 16-bit
// arithmetic of the record numbers. Used by the sampling cycle (at each
// drilling-time interval) and as the vertical scroll box's range.
uint16_t curve_top_for_depth(float hole_depth_m);

// Paints the whole window from the history store. Leaves _Background 15.
void redraw(State& st, ui::Kit& kit, HistoryStore& store);

}  // namespace kvr
