// SPDX-License-Identifier: MIT

// The two printed reports: the drilling report of each drilling-time
// interval, printed from the values the sampling cycle froze (PY, Pd, Pt)
// while the slot PRT is full, and the pump report of the pump button.
#pragma once

#include <string_view>

#include "printing/printer.h"
#include "shared/state.h"

namespace kvr {

// ESC "1" 0, a rule of 20 full-width minus signs, the gas peak and lag
// depth, the interval's drilling time and the hole depth, the date and
// time of the freeze; then PRT ← 0.
void prtdata(Printer& printer, State& st);

// A rule of 20 full-width minus signs, then the "Off[h:m:s] On[h:m:s]"
// line as plain single-byte text.
void print_pump_report(Printer& printer, std::string_view off_on_line);

}  // namespace kvr
