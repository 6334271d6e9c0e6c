// SPDX-License-Identifier: MIT

// The alarms on the stored limits: what they cost a sampling pass (on
// against off, as a ratio), and a day of normal drilling on the simulated
// rig without a false alarm.
//
// BM_SAMP_AlarmsCost: two instruments on the emulated board, the same
// readings (drilling, the pumps at 62 % of flow, the returns judged), the
// alarms off in one and on in the other; batches of passes timed in turn
// (an iteration is a batch of each).
//
// BM_FalseAlarmsDay: the kvr program on a fresh demo set-up drilling for 24
// simulated hours, fast-forwarded, with the alarms on: once against the
// demo's limits with the gas limit above every show the rock holds (4 %),
// where every alarm would be a false one, and once against the demo's own
// 2.5 %, where the gas alarms count the shows that crossed it (set beside
// the shows the history records above it). Figures: the alarms by kind,
// the connections crossed, the shows.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "bench_process.h"
#include "bench_world.h"
#include "history/history_record.h"
#include "platform/virtual_clock.h"
#include "settings/parameter_file.h"
#include "shared/le_bytes.h"
#include "sim/sensor_codes.h"

namespace kvr {
namespace {

// An instrument drilling with the pumps running: readings held on the
// emulated board, the status of a rig on bottom.
struct Rig {
  explicit Rig(bool alarms) {
    if (alarms) inst.watch_alarms();
    if (inst.start()) std::abort();  // no font: nothing to measure
    st.XXX[xxx::kPumpOnLower] = 10.0f;
    st.AD[ad::kGasAlarm] = {2.5f, 0.0f, 0.0f};
    st.AD[ad::kWeightOnBitAlarm] = {200.0f, 80.0f, 0.0f};
    st.AD[ad::kReturnMudAlarm] = {80.0f, 45.0f, 0.0f};
    world.board.set_model_code(0, sim::code_for_value(350.0, st.AD[ad::kHookLoadSensor]));  // hook load
    world.board.set_model_code(1, sim::code_for_value(0.4, st.AD[ad::kCatalyticGas]));      // gas
    world.board.set_model_code(3, sim::code_for_value(62.0, st.AD[ad::kReturnMudSensor]));  // return flow
    st.ZT = zt::kHookLoaded | zt::kPumpOn;
    st.XXX[xxx::kBitBounce] = 0.2f;
    inst.sampler.set_off_bottom_load(480.0f);
  }
  // `n` passes of the sampling cycle, a hundredth of a second each.
  void passes(int n) {
    for (int i = 0; i < n; ++i) {
      clock.advance(1);
      inst.sampler.SAMP();
    }
  }

  VirtualClock clock{date_time(2024, 3, 15, 9, 5, 7)};
  BenchWorld world{clock};
  Instrument& inst = *world.inst;
  State& st = inst.st;
};

void BM_SAMP_AlarmsCost(benchmark::State& state) {
  Rig off(false), on(true);
  // Two minutes of passes: the returns are judged from then on.
  off.passes(12000);
  on.passes(12000);
  if (!on.inst.alarms || on.inst.alarms->sounding()) {
    state.SkipWithError("the alarms are not watching quietly");
    return;
  }
  constexpr int kBatch = 1000;
  double off_s = 0, on_s = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    off.passes(kBatch);
    const auto t1 = std::chrono::steady_clock::now();
    on.passes(kBatch);
    const auto t2 = std::chrono::steady_clock::now();
    off_s += std::chrono::duration<double>(t1 - t0).count();
    on_s += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
  }
  const double n = static_cast<double>(state.iterations()) * kBatch;
  state.counters["off_us"] = 1e6 * off_s / n;
  state.counters["on_us"] = 1e6 * on_s / n;
  state.counters["on/off"] = on_s / off_s;
}
BENCHMARK(BM_SAMP_AlarmsCost)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

using namespace kvr::bench;

constexpr double kDay_s = 24 * 3600;

std::string text_of(const std::filesystem::path& file) {
  std::ifstream f(file, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A number that follows `"key":` in a JSON text; −1 when there is none.
double json_number(const std::string& text, const std::string& key) {
  const size_t at = text.find("\"" + key + "\":");
  return at == std::string::npos ? -1.0 : std::stod(text.substr(at + key.size() + 3));
}

// Lines of alarms.log raised for `alarm`.
int raised(const std::string& log, const std::string& alarm) {
  int n = 0;
  for (size_t at = 0; (at = log.find(",raised," + alarm + ",", at)) != std::string::npos; ++at) ++n;
  return n;
}

// Runs of records between `first` and `last` whose gas peak is above the
// limit: the shows the history saw cross it.
int shows_above(const std::filesystem::path& dir, uint32_t first, uint32_t last, float limit) {
  const std::string bytes = text_of(dir / kHistoryFileName);
  int shows = 0;
  bool above = false;
  for (uint32_t j = first; j <= last && (j + 1) * kRecordBytes <= bytes.size(); ++j) {
    const float gas = le::get_f32(reinterpret_cast<const uint8_t*>(bytes.data()) + j * kRecordBytes + 4);
    shows += gas > limit && !above;
    above = gas > limit;
  }
  return shows;
}

void BM_FalseAlarmsDay(benchmark::State& state) {
  const float gas_limit = static_cast<float>(state.range(0)) / 10.0f;
  for (auto _ : state) {
    ScratchDir dir("alarms-day");
    if (!ended_well(start_kvr(dir.path, {"--write-demo-setup"}))) {
      state.SkipWithError("cannot write the demo set-up");
      break;
    }
    State st;
    load_parameters(st, dir.path);
    st.AD[ad::kGasAlarm][ad::kUpper] = gas_limit;
    save_parameters(st, dir.path);
    {
      std::ofstream script(dir.path / "day.txt");
      script << "0 truth start.json\n" << kDay_s << " truth end.json\n" << kDay_s << " end\n";
    }
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = start_kvr(dir.path, {"--display", "headless", "--clock", "virtual", "--rig", "drilling",
                                           "--alarms", "on", "--script", "day.txt"});
    const bool ok = pid > 0 && ended_well(pid);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!ok) {
      state.SkipWithError("kvr did not run the day through");
      break;
    }
    state.SetIterationTime(wall);
    const std::string start = text_of(dir.path / "start.json"), end = text_of(dir.path / "end.json");
    const std::string log = text_of(dir.path / "alarms.log");
    state.counters["gas_limit_pct"] = gas_limit;
    state.counters["connections"] = json_number(end, "joints_drilled") - json_number(start, "joints_drilled");
    state.counters["drilled_m"] = json_number(end, "hole_depth_m") - json_number(start, "hole_depth_m");
    for (const char* alarm : {"gas", "wob", "kick", "losses"}) state.counters[alarm] = raised(log, alarm);
    const auto first = static_cast<uint32_t>(json_number(start, "hole_depth_m") * 10);
    const auto last = static_cast<uint32_t>(json_number(end, "hole_depth_m") * 10);
    state.counters["shows_above_limit"] = shows_above(dir.path, first, last, gas_limit);
  }
}
BENCHMARK(BM_FalseAlarmsDay)->Arg(40)->Arg(25)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace kvr

BENCHMARK_MAIN();
