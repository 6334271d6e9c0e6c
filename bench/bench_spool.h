// SPDX-License-Identifier: MIT

// A printer stream as the instrument prints it over a long well: drilling
// reports with a curve dump every so many, captured from the printer
// routines themselves.
#pragma once

#include <cstdint>
#include <vector>

#include "bench_world.h"
#include "platform/virtual_clock.h"
#include "printing/reports.h"
#include "printing/screen_dump.h"
#include "shared/datetime.h"

namespace kvr {

struct PrintingRig {
  VirtualClock clock{date_time(2024, 3, 15, 9, 5, 7)};
  BenchWorld world{clock};
  Instrument& inst = *world.inst;
  PrintingRig() {
    inst.st.PY = {0.0f, 12.0f, 1.23f, 1234.5f, 0.83f, 1235.0f, 10.0f};
    inst.st.Pd = date_record(2024, 3, 15);
    inst.st.Pt = time_record(9, 5, 7);
  }
};

// `reports` drilling reports with a curve dump before every
// `dump_every`-th of them.
inline std::vector<uint8_t> printed_well(PrintingRig& rig, int reports, int dump_every) {
  struct Capture : StrobedPrinter {
    std::vector<uint8_t> bytes;
    uint8_t read_status() override { return printer_status::kReady; }
    void take(uint8_t b) override { bytes.push_back(b); }
  } capture;
  Printer printer(capture, {});
  for (int i = 0; i < reports; ++i) {
    rig.inst.st.PRT = 1;
    prtdata(printer, rig.inst.st);
    if (i % dump_every == 0) print_screen(printer, rig.inst.kit, 408, 92, 624, 359, 1, 1);
  }
  return capture.bytes;
}

}  // namespace kvr
