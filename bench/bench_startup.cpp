// SPDX-License-Identifier: MIT

// A headless start beside the floor of any program on this machine: kvr
// from exec to the end of its first pass (--display headless --clock
// virtual --rig none, the script "0 end", which the first pass runs), in
// turns with /bin/true from exec to its exit, so that both see the machine
// as it is. Between the two, where the time goes: the dynamic loader mapping
// kvr's libraries and nothing else (LD_TRACE_LOADED_OBJECTS=1, as ldd has
// it: no relocation, no constructor, no main), and kvr --version (its
// libraries mapped, relocated and initialised, nothing of the instrument
// started). And the shared objects kvr has mapped at its first pass.
//
// KVR_BENCH_BASELINE=PROGRAM times another build of kvr in the same turns
// and counts its shared objects the same way (one built from the tree before
// a change, say), so that the two are compared on the machine as it is.
#include <benchmark/benchmark.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "bench_clocks.h"
#include "bench_process.h"

namespace {

using namespace kvr::bench;

constexpr int kRuns = 20;

struct Times {
  std::vector<double> ms;
  double min() const { return *std::min_element(ms.begin(), ms.end()); }
  double median() const {
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
  }
};

// One run of `program` from its start to its end; false unless it ended
// with status 0.
bool time_run(Times& times, const std::string& program, const std::filesystem::path& dir,
              const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  const double t0 = wall_seconds();
  const pid_t pid = start_program(program, dir, args, env);
  const bool ok = pid > 0 && ended_well(pid);
  times.ms.push_back(1000.0 * (wall_seconds() - t0));
  return ok;
}

// The shared objects a kvr program has mapped once its first pass is over
// (it dumps its state there), −1 when it could not be seen.
long objects_at_first_pass(const std::string& program, const std::filesystem::path& dir) {
  { std::ofstream(dir / "hold.txt") << "0 dump first.json\n600 end\n"; }
  std::filesystem::remove(dir / "first.json");
  const pid_t pid = start_program(
      program, dir,
      {"--display", "headless", "--clock", "virtual", "--speed", "1", "--rig", "none", "--script", "hold.txt"});
  if (pid < 0) return -1;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(dir / "first.json") && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const long objects =
      std::filesystem::exists(dir / "first.json") ? static_cast<long>(mapped_shared_objects(pid).size()) : -1;
  kill(pid, SIGTERM);
  return ended_well(pid) ? objects : -1;
}

void BM_HeadlessStartBesideTrue(benchmark::State& state) {
  ScratchDir dir("startup");
  { std::ofstream(dir.path / "end.txt") << "0 end\n"; }
  const std::vector<std::string> kvr_args = {"--display", "headless", "--clock",  "virtual",
                                             "--rig",     "none",     "--script", "end.txt"};
  for (auto _ : state) {
    const char* baseline_program = std::getenv("KVR_BENCH_BASELINE");
    Times kvr, floor, loader, version, baseline;
    // A first run makes the instrument's files, as an installation has them.
    if (!time_run(kvr, KVR_BINARY, dir.path, kvr_args)) {
      state.SkipWithError("kvr did not end cleanly");
      return;
    }
    kvr.ms.clear();
    for (int i = 0; i < kRuns; ++i) {
      if (!time_run(floor, "/bin/true", dir.path, {}) || !time_run(kvr, KVR_BINARY, dir.path, kvr_args) ||
          !time_run(loader, KVR_BINARY, dir.path, {}, {"LD_TRACE_LOADED_OBJECTS=1"}) ||
          !time_run(version, KVR_BINARY, dir.path, {"--version"}) ||
          (baseline_program && !time_run(baseline, baseline_program, dir.path, kvr_args))) {
        state.SkipWithError("a run did not end cleanly");
        return;
      }
    }
    state.counters["kvr_min_ms"] = kvr.min();
    state.counters["kvr_median_ms"] = kvr.median();
    state.counters["true_min_ms"] = floor.min();
    state.counters["true_median_ms"] = floor.median();
    state.counters["x_true_min"] = kvr.min() / floor.min();
    state.counters["x_true_median"] = kvr.median() / floor.median();
    state.counters["loader_min_ms"] = loader.min();
    state.counters["loader_median_ms"] = loader.median();
    state.counters["version_min_ms"] = version.min();
    state.counters["version_median_ms"] = version.median();
    state.counters["shared_objects"] = static_cast<double>(objects_at_first_pass(KVR_BINARY, dir.path));
    if (baseline_program) {
      state.counters["baseline_min_ms"] = baseline.min();
      state.counters["baseline_median_ms"] = baseline.median();
      state.counters["baseline_shared_objects"] =
          static_cast<double>(objects_at_first_pass(baseline_program, dir.path));
    }
    state.SetLabel("kvr headless to its first pass against /bin/true, min and median of " + std::to_string(kRuns));
  }
}
BENCHMARK(BM_HeadlessStartBesideTrue)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
