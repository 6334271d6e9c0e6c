// SPDX-License-Identifier: MIT

// Cost of the automatic drawworks calibration, during which sampling stands
// still: the worked example (a 500 mm drum, 600 pulses a revolution, ten
// lines), a fine encoder on a realistic rig, and the walk that runs to the
// pulse limit before it is refused.
#include <benchmark/benchmark.h>

#include "acquisition/auto_calibration.h"

namespace kvr {
namespace {

void run(benchmark::State& state, const DrumLine& p) {
  for (auto _ : state) benchmark::DoNotOptimize(auto_adj_table(p));
}

void BM_AutoAdjWorkedExample(benchmark::State& state) { run(state, {500, 1000, 25, 10, 600, 0}); }
BENCHMARK(BM_AutoAdjWorkedExample)->Unit(benchmark::kMillisecond);

// 10000 pulses a revolution and 12 lines: 60 pulses per millimetre.
void BM_AutoAdjFineEncoder(benchmark::State& state) { run(state, {660, 1150, 32, 12, 10000, 12}); }
BENCHMARK(BM_AutoAdjFineEncoder)->Unit(benchmark::kMillisecond);

void BM_AutoAdjRefusedAtThePulseLimit(benchmark::State& state) { run(state, {500, 1000, 25, 100, 1e7f, 0}); }
BENCHMARK(BM_AutoAdjRefusedAtThePulseLimit)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kvr
