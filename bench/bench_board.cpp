// SPDX-License-Identifier: MIT

// The board work of one sampling cycle on the emulated PM515: four A/D
// conversions (each with the settling pause, nothing on this board, and the
// busy-bit polls), two counter reads through the correction, two output bits. Run
// on the idle board and with the rig simulator moving one pass (0.01 s)
// per cycle, which is what a virtual-clock run pays per poll pass.
#include <benchmark/benchmark.h>

#include "acquisition/pm515.h"
#include "sim/emulated_pm515.h"
#include "sim/rig_model.h"

namespace {

constexpr uint16_t kBase = 0x100;

void start_counters(kvr::Pm515& driver) {
  for (int16_t c = 0; c < 3; ++c) {
    driver.pm515setc(kBase, c, 2);
    driver.pm515writec(kBase, c, 0);
  }
}

void board_work(kvr::Pm515& driver) {
  benchmark::DoNotOptimize(driver.pm515readad(kBase, 1, 1000));
  benchmark::DoNotOptimize(driver.pm515readad(kBase, 0, 1000));
  benchmark::DoNotOptimize(driver.pm515readad(kBase, 3, 1000));
  benchmark::DoNotOptimize(driver.pm515readad(kBase, 2, 1000));
  benchmark::DoNotOptimize(driver.pm515readc(kBase, 0));
  benchmark::DoNotOptimize(driver.pm515readc(kBase, 1));
  driver.pm515obit(kBase, 2, 0);
  driver.pm515obit(kBase, 0, 0);
}

void BM_SamplingBoardWork(benchmark::State& state) {
  kvr::sim::EmulatedPm515 board;
  kvr::Pm515 driver(board);
  start_counters(driver);
  for (auto _ : state) board_work(driver);
}
BENCHMARK(BM_SamplingBoardWork)->Unit(benchmark::kMicrosecond);

void BM_SamplingBoardWorkWithRig(benchmark::State& state) {
  kvr::sim::EmulatedPm515 board;
  kvr::Pm515 driver(board);
  start_counters(driver);
  kvr::sim::RigModel rig(board);
  double t = 0.0;
  for (auto _ : state) {
    t += kvr::sim::RigModel::kStep_s;
    rig.advance_to(t);
    board_work(driver);
  }
}
BENCHMARK(BM_SamplingBoardWorkWithRig)->Unit(benchmark::kMicrosecond);

// One conversion: settling loop, start, busy polls, result.
void BM_OneConversion(benchmark::State& state) {
  kvr::sim::EmulatedPm515 board;
  kvr::Pm515 driver(board);
  for (auto _ : state) benchmark::DoNotOptimize(driver.pm515readad(kBase, 0, 1000));
}
BENCHMARK(BM_OneConversion)->Unit(benchmark::kMicrosecond);

}  // namespace
