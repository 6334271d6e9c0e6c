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

#include "bench_process.h"
#include "bench_world.h"
#include "platform/system_clock.h"

namespace kvr {
namespace {

double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double wall_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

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

// The floor of an idle instrument: a bare program that does nothing but
// sleep to absolute deadlines one pass period (1 ms) apart. Its share of a
// core is what the wake-ups alone cost on this machine.
double bare_sleeper_cpu_share(double seconds) {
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
  return (cpu_seconds() - cpu0) / (wall_seconds() - wall0);
}

void BM_IdlePollPasses(benchmark::State& state) {
  SystemClock clock;
  BenchWorld w(clock, display_kind());
  if (w.inst->start()) {
    state.SkipWithError("start-up failed (font not found?)");
    return;
  }
  for (auto _ : state) {
    // The floor first, then the instrument, over the same wall time.
    const double sleeper = bare_sleeper_cpu_share(3.0);
    long passes0 = w.inst->host.passes();
    double wall0 = wall_seconds(), cpu0 = cpu_seconds();
    while (wall_seconds() - wall0 < 3.0) w.inst->poll.geth();
    double wall = wall_seconds() - wall0, cpu = cpu_seconds() - cpu0;
    state.counters["passes_per_s"] = static_cast<double>(w.inst->host.passes() - passes0) / wall;
    state.counters["cpu_share_pct"] = 100.0 * cpu / wall;
    state.counters["sleeper_cpu_pct"] = 100.0 * sleeper;
    state.counters["cpu/sleeper"] = cpu / wall / sleeper;
  }
}
BENCHMARK(BM_IdlePollPasses)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace kvr

BENCHMARK_MAIN();
