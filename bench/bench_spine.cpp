// The instrument's heartbeat on the system clock: how many poll passes an
// idle instrument makes per second of wall time, what share of one core it
// takes doing so, and how long start-up takes to the first presented frame.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>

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
  auto dir = std::filesystem::temp_directory_path() / "kvr-bench-first-frame";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  { std::ofstream(dir / "end.txt") << "0 end\n"; }
  std::string script = (dir / "end.txt").string();
  const char* argv[] = {KVR_BINARY, "--display", "headless", "--rig", "none", "--script", script.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  for (auto _ : state) {
    double t0 = wall_seconds();
    pid_t pid = 0;
    if (posix_spawn(&pid, KVR_BINARY, &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) {
      state.SkipWithError("cannot start kvr");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    state.SetIterationTime(wall_seconds() - t0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("kvr did not end cleanly");
  }
  std::filesystem::current_path(cwd);
  posix_spawn_file_actions_destroy(&actions);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ProcessStartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_IdlePollPasses(benchmark::State& state) {
  SystemClock clock;
  BenchWorld w(clock, display_kind());
  if (w.inst->start()) {
    state.SkipWithError("start-up failed (font not found?)");
    return;
  }
  for (auto _ : state) {
    long passes0 = w.inst->host.passes();
    double wall0 = wall_seconds(), cpu0 = cpu_seconds();
    while (wall_seconds() - wall0 < 3.0) w.inst->poll.geth();
    double wall = wall_seconds() - wall0, cpu = cpu_seconds() - cpu0;
    state.counters["passes_per_s"] = static_cast<double>(w.inst->host.passes() - passes0) / wall;
    state.counters["cpu_share_pct"] = 100.0 * cpu / wall;
  }
}
BENCHMARK(BM_IdlePollPasses)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace kvr

BENCHMARK_MAIN();
