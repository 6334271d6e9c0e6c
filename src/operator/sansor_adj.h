// SPDX-License-Identifier: MIT

// The drawworks sensor calibration "绞车传感器标定": the 36 entries of the
// calibration table JCBM (the hook counter at each whole metre 0 … 35 of
// hook height) with the live counter at the entry being worked on. The
// table is filled by hand (hoist the hook to each metre mark, "标定"), or
// computed from the drum and wire-line parameters ("自动"); "保存" writes
// "JCBM.dat" and "恢复" reads it back. While the screen is open the event
// poll ticks every tenth of a second, so the live counter follows the hook.
#pragma once

#include "operator/settings_screen.h"

namespace kvr {

// Runs the screen until a main-menu code comes back, then redraws the
// measurement panel and sets the tick back to one second.
void sansor_adj(SettingsScreen& s);

// The automatic calibration: with parameters that can give a table, the
// hook's present position becomes 0 m and entries 1 … 35 are computed
// (auto_adj_table); otherwise the box "滚筒参数错误" / "不能自动标定" and
// nothing changes. The table is not saved. Sampling stands still during
// the computation, which does not wait for input.
void auto_adj(SettingsScreen& s);

}  // namespace kvr
