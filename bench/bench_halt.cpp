// SPDX-License-Identifier: MIT

// The halt after clearing the history, on the system clock: the share of
// one core the halted program takes while it waits to be stopped. The kvr
// program clears a scratch history and halts; its processor time is read
// from /proc over five seconds of the halt.
#include <benchmark/benchmark.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "bench_process.h"

namespace {

using namespace kvr::bench;

void BM_HaltedCpuShare(benchmark::State& state) {
  ScratchDir dir("halt");
  // Key '8' (no password), yes to the question, then the completion box.
  { std::ofstream(dir.path / "halt.txt") << "0.5 key 8\n1 key Enter\n1.5 key Enter\n20 end\n"; }
  for (auto _ : state) {
    const pid_t pid = start_kvr(dir.path, {"--display", "headless", "--rig", "none", "--script", "halt.txt"});
    if (pid < 0) {
      state.SkipWithError("cannot start kvr");
      break;
    }
    std::this_thread::sleep_for(std::chrono::seconds(4));
    const long before = cpu_ticks(pid);
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const long after = cpu_ticks(pid);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    if (before < 0 || after < 0) {
      state.SkipWithError("cannot read the program's processor time");
      break;
    }
    state.counters["cpu_share_pct"] = 100.0 * static_cast<double>(after - before) / sysconf(_SC_CLK_TCK) / wall;
  }
}
BENCHMARK(BM_HaltedCpuShare)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
