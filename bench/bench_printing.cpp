// SPDX-License-Identifier: MIT

// What printing costs: a drilling report and a curve dump through the
// instrument's default printer (the spool file, flushed to disk at the end
// of each), and kvr-prn's reading of a year of reports into pages.
#include <benchmark/benchmark.h>

#include "bench_spool.h"
#include "printing/printer_stream.h"

namespace kvr {
namespace {

using Rig = PrintingRig;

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
  Rig rig;
  const std::vector<uint8_t> bytes = printed_well(rig, 6000, 100);
  size_t pages = 0;
  for (auto _ : state) {
    pages = read_printer_stream(bytes, rig.inst.kit.fonts(), [](const PrintedPage& p) {
              benchmark::DoNotOptimize(p.ink.data());
            }).pages;
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ViewerReadsAYearOfReports)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kvr
