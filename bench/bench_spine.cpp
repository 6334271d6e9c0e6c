// SPDX-License-Identifier: MIT

// The instrument's heartbeat on the system clock: how many poll passes an
// idle instrument makes per second of wall time, what share of one core it
// takes doing so beside a bare program that only sleeps a thousand times a
// second, and how long start-up takes to the first presented frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>

#include "bench_clocks.h"
#include "bench_process.h"
#include "bench_world.h"
#include "platform/system_clock.h"

namespace kvr {
namespace {

using bench::cpu_seconds;
using bench::wall_seconds;

// KVR_BENCH_DISPLAY=sdl measures the window backend (needs a display server).
std::string display_kind() {
  const char* kind = std::getenv("KVR_BENCH_DISPLAY");
  return kind ? kind : "headless";
}

void BM_StartupToFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    double t0 = wall_seconds();
    SystemClock clock;
    BenchWorld w(clock, display_kind());
    if (w.inst->start()) {
      state.SkipWithError("start-up failed (font not found?)");
      return;
    }
    if (w.display->frames_presented() < 1) state.SkipWithError("no frame presented");
    state.SetIterationTime(wall_seconds() - t0);
  }
}
BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The whole program from exec to its first presented frame: the script's
// "0 end" runs in the first poll pass, right after that pass presented the
// start screen, so the process's lifetime bounds the time to the first frame.
void BM_ProcessStartToFirstFrame(benchmark::State& state) {
  bench::ScratchDir dir("first-frame");
  { std::ofstream(dir.path / "end.txt") << "0 end\n"; }
  for (auto _ : state) {
    double t0 = wall_seconds();
    const pid_t pid = bench::start_kvr(dir.path, {"--display", "headless", "--rig", "none", "--script", "end.txt"});
    if (pid < 0) {
      state.SkipWithError("cannot start kvr");
      break;
    }
    const bool ok = bench::ended_well(pid);
    state.SetIterationTime(wall_seconds() - t0);
    if (!ok) state.SkipWithError("kvr did not end cleanly");
  }
}
BENCHMARK(BM_ProcessStartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Processor and wall seconds spent in a stretch of a run.
struct Spent {
  double cpu_s = 0, wall_s = 0;
  double share() const { return cpu_s / wall_s; }
};

// The floor of an idle instrument: a bare program that does nothing but
// sleep to absolute deadlines one pass period (1 ms) apart. Its share of a
// core is what the wake-ups alone cost on this machine.
void bare_sleeper(double seconds, Spent& spent) {
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  const double wall0 = wall_seconds(), cpu0 = cpu_seconds();
  while (wall_seconds() - wall0 < seconds) {
    next.tv_nsec += 1000000;
    if (next.tv_nsec >= 1000000000) {
      next.tv_nsec -= 1000000000;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
  }
  spent.cpu_s += cpu_seconds() - cpu0;
  spent.wall_s += wall_seconds() - wall0;
}

void BM_IdlePollPasses(benchmark::State& state) {
  SystemClock clock;
  BenchWorld w(clock, display_kind());
  if (w.inst->start()) {
    state.SkipWithError("start-up failed (font not found?)");
    return;
  }
  for (auto _ : state) {
    // The floor and the instrument in turns of half a second, so that both
    // see the machine as it is at the time.
    Spent sleeper, instrument;
    long passes = 0;
    for (int turn = 0; turn < 8; ++turn) {
      bare_sleeper(0.5, sleeper);
      const long passes0 = w.inst->host.passes();
      const double wall0 = wall_seconds(), cpu0 = cpu_seconds();
      while (wall_seconds() - wall0 < 0.5) w.inst->poll.geth();
      instrument.cpu_s += cpu_seconds() - cpu0;
      instrument.wall_s += wall_seconds() - wall0;
      passes += w.inst->host.passes() - passes0;
    }
    state.counters["passes_per_s"] = static_cast<double>(passes) / instrument.wall_s;
    state.counters["cpu_share_pct"] = 100.0 * instrument.share();
    state.counters["sleeper_cpu_pct"] = 100.0 * sleeper.share();
    state.counters["cpu/sleeper"] = instrument.share() / sleeper.share();
  }
}
BENCHMARK(BM_IdlePollPasses)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace kvr

BENCHMARK_MAIN();
