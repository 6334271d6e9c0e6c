// SPDX-License-Identifier: MIT

// The SDL window, under the display server DISPLAY names (Xvfb will do):
// the kvr program's resident memory and threads with its window open and
// idle, and the time from exec to its first presented frame.
#include <benchmark/benchmark.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "bench_process.h"

namespace {

using namespace kvr::bench;

bool have_display(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  if (display && *display) return true;
  state.SkipWithError("no display server: set DISPLAY (e.g. run Xvfb :99 and DISPLAY=:99)");
  return false;
}

const std::vector<std::string> kArgs = {"--display", "sdl", "--rig", "none", "--script", "run.txt"};

// "0 end" runs in the first poll pass, right after it presented the start
// screen: the process's lifetime bounds the time to the first frame.
void BM_WindowFirstFrame(benchmark::State& state) {
  if (!have_display(state)) return;
  ScratchDir dir("window-frame");
  { std::ofstream(dir.path / "run.txt") << "0 end\n"; }
  // A first run makes the instrument's files, as an installation has them.
  if (!ended_well(start_kvr(dir.path, kArgs))) {
    state.SkipWithError("kvr could not open its window");
    return;
  }
  std::vector<double> times_ms;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = start_kvr(dir.path, kArgs);
    const bool ok = pid > 0 && ended_well(pid);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(t);
    times_ms.push_back(1000.0 * t);
    if (!ok) {
      state.SkipWithError("kvr could not open its window");
      break;
    }
  }
  std::sort(times_ms.begin(), times_ms.end());
  if (!times_ms.empty()) {
    state.counters["min_ms"] = times_ms.front();
    state.counters["median_ms"] = times_ms[times_ms.size() / 2];
  }
}
BENCHMARK(BM_WindowFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Two seconds into an idle run with the window open.
void BM_WindowResidentMemory(benchmark::State& state) {
  if (!have_display(state)) return;
  ScratchDir dir("window-memory");
  { std::ofstream(dir.path / "run.txt") << "4 end\n"; }
  for (auto _ : state) {
    const pid_t pid = start_kvr(dir.path, kArgs);
    if (pid < 0) {
      state.SkipWithError("cannot start kvr");
      break;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long rss_kb = status_number(pid, "VmRSS"), peak_kb = status_number(pid, "VmHWM");
    const long threads = status_number(pid, "Threads");
    if (!ended_well(pid) || rss_kb < 0) {
      state.SkipWithError("kvr could not open its window");
      break;
    }
    state.counters["rss_MB"] = static_cast<double>(rss_kb) / 1024.0;
    state.counters["peak_rss_MB"] = static_cast<double>(peak_kb) / 1024.0;
    state.counters["threads"] = static_cast<double>(threads);
  }
}
BENCHMARK(BM_WindowResidentMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
