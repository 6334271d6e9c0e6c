// SPDX-License-Identifier: MIT

// A day of drilling fast-forwarded: the kvr program on the rig simulator
// and the virtual clock, headless, as fast as this machine runs it, from a
// fresh demo set-up to 24 simulated hours. Figures: simulated seconds per
// wall second, and the metres drilled (each 0.1 m a durable record).
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>

#include "bench_process.h"

namespace {

using namespace kvr::bench;

constexpr double kDay_s = 24 * 3600;

// The hole depth (JS, 0.00001 m) in a state dump.
double hole_depth_m(const std::filesystem::path& dump) {
  std::ifstream f(dump);
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t at = text.find("\"JS\":");
  return at == std::string::npos ? -1.0 : std::stod(text.substr(at + 5)) / 100000.0;
}

void BM_FastForwardDay(benchmark::State& state) {
  for (auto _ : state) {
    ScratchDir dir("fast-forward");
    if (!ended_well(start_kvr(dir.path, {"--write-demo-setup"}))) {
      state.SkipWithError("cannot write the demo set-up");
      break;
    }
    {
      std::ofstream script(dir.path / "day.txt");
      script << "0 dump start.json\n" << kDay_s << " dump day.json\n" << kDay_s << " end\n";
    }
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = start_kvr(
        dir.path, {"--display", "headless", "--clock", "virtual", "--rig", "drilling", "--script", "day.txt"});
    const bool ok = pid > 0 && ended_well(pid);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!ok) {
      state.SkipWithError("kvr did not run the day through");
      break;
    }
    state.SetIterationTime(wall);
    state.counters["sim_s_per_wall_s"] = kDay_s / wall;
    state.counters["drilled_m"] = hole_depth_m(dir.path / "day.json") - hole_depth_m(dir.path / "start.json");
  }
}
BENCHMARK(BM_FastForwardDay)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
