// SPDX-License-Identifier: MIT

// What printing costs: a drilling report and a curve dump through the
// instrument's default printer (the spool file, flushed to disk at the end
// of each), and kvr-prn's reading of a year of reports into pages.
#include <benchmark/benchmark.h>

#include "bench_world.h"
#include "platform/virtual_clock.h"
#include "printing/printer_stream.h"
#include "printing/reports.h"
#include "printing/screen_dump.h"

namespace kvr {
namespace {

struct Rig {
  VirtualClock clock{date_time(2024, 3, 15, 9, 5, 7)};
  BenchWorld world{clock};
  Instrument& inst = *world.inst;
  Rig() {
    inst.st.PY = {0.0f, 12.0f, 1.23f, 1234.5f, 0.83f, 1235.0f, 10.0f};
    inst.st.Pd = date_record(2024, 3, 15);
    inst.st.Pt = time_record(9, 5, 7);
  }
};

void BM_DrillingReportToTheSpool(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) {
    rig.inst.st.PRT = 1;
    prtdata(rig.inst.printer, rig.inst.st);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrillingReportToTheSpool)->Unit(benchmark::kMillisecond);

void BM_CurveDumpToTheSpool(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) print_screen(rig.inst.printer, rig.inst.kit, 408, 92, 624, 359, 1, 1);
  state.SetBytesProcessed(state.iterations() * 7514);
}
BENCHMARK(BM_CurveDumpToTheSpool)->Unit(benchmark::kMillisecond);

// 6000 reports (a 6000 m well at one report a metre) with a curve dump
// every 100 of them, read into pages.
void BM_ViewerReadsAYearOfReports(benchmark::State& state) {
  struct Capture : StrobedPrinter {
    std::vector<uint8_t> bytes;
    uint8_t read_status() override { return printer_status::kReady; }
    void take(uint8_t b) override { bytes.push_back(b); }
  } capture;
  Rig rig;
  Printer printer(capture, {});
  for (int i = 0; i < 6000; ++i) {
    rig.inst.st.PRT = 1;
    prtdata(printer, rig.inst.st);
    if (i % 100 == 0) print_screen(printer, rig.inst.kit, 408, 92, 624, 359, 1, 1);
  }
  size_t pages = 0;
  for (auto _ : state) {
    pages = read_printer_stream(capture.bytes, rig.inst.kit.fonts(), [](const PrintedPage& p) {
              benchmark::DoNotOptimize(p.ink.data());
            }).pages;
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(capture.bytes.size()));
}
BENCHMARK(BM_ViewerReadsAYearOfReports)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kvr
