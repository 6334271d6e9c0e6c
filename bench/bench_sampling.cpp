// SPDX-License-Identifier: MIT

// Cost of the sampling cycle on the emulated board through the real
// driver, without and with a 0.1 m step (which writes a history record
// durably, measured beside a bare durable write), and of placing the lag pointer over a full 60000-record
// history.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bench_world.h"
#include "history/history_record.h"
#include "platform/virtual_clock.h"
#include "shared/le_bytes.h"

namespace kvr {
namespace {

// The instrument after start-up, with a hole of JS (0.00001 m) whose
// history, when JS > 0, fills all 60000 records.
struct Rig {
  explicit Rig(int32_t JS = 0) {
    if (JS > 0) write_full_history();
    if (inst.start()) std::abort();  // no font: nothing to measure
    st.JS = JS;
    if (JS > 0) inst.history.loaddisk(0);
    st.XXX[xxx::kDrawworksDirection] = 1.0f;
  }

  // Records 0 … 59999 with small step times, so that a long lag time walks
  // the whole history.
  void write_full_history() const {
    std::ofstream data(dir / kHistoryFileName, std::ios::binary);
    std::ofstream stops(dir / kStopTimeFileName, std::ios::binary);
    for (uint32_t j = 0; j < kCreatedRecords; ++j) {
      const RecordBytes r = encode_record({0.001f, 1.0f, 50.0f, 0.0f, 1000.0f, 10.0f});
      data.write(reinterpret_cast<const char*>(r.data()), r.size());
      uint8_t stop[4];
      le::put_f32(stop, 0.0005f);
      stops.write(reinterpret_cast<const char*>(stop), 4);
    }
  }

  VirtualClock clock{date_time(2024, 3, 15, 9, 5, 7)};
  BenchWorld world{clock};
  Instrument& inst = *world.inst;
  State& st = inst.st;
  const std::filesystem::path& dir = world.dir;
};

void BM_SAMP_NoStep(benchmark::State& state) {
  Rig rig;
  rig.st.YYY[yyy::kHoleDepth] = 123.45f;
  rig.inst.depth.GETZT(yyy::kHoleDepth);
  rig.inst.sampler.SAMP();
  for (auto _ : state) {
    rig.clock.advance(1);
    rig.world.board.inject_pulses(0, 3);
    rig.inst.sampler.SAMP();
  }
  benchmark::DoNotOptimize(rig.st.YYY);
}
BENCHMARK(BM_SAMP_NoStep)->Unit(benchmark::kMicrosecond);

// Every call finds a new depth index: the hand-off writes a record (memory
// and both files, on stable storage through the step journal) and sums the
// interval. Beside each hand-off, the floor of a durable step: one bare
// 24-byte pwrite and fdatasync of a file in the same directory, opened once.
void BM_SAMP_StepChange(benchmark::State& state) {
  Rig rig;
  const int floor_fd = ::open((rig.dir / "floor.dat").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  const std::vector<uint8_t> zeros(24 * 1024, 0), record(24, 0x5A);
  if (floor_fd < 0 || ::pwrite(floor_fd, zeros.data(), zeros.size(), 0) < 0 || ::fsync(floor_fd) != 0) {
    state.SkipWithError("cannot write the floor's file");
    return;
  }
  double handoff_s = 0, floor_s = 0;
  long n = 0;
  // 123.05 m and 123.15 m: indices 1230 and 1231.
  int32_t units = 12305000;
  for (auto _ : state) {
    units = units == 12305000 ? 12315000 : 12305000;
    rig.st.JS = units;
    rig.st.ZTWZ = units;
    rig.clock.advance(1);
    const auto t0 = std::chrono::steady_clock::now();
    rig.inst.sampler.SAMP();
    const auto t1 = std::chrono::steady_clock::now();
    const bool floor_ok =
        ::pwrite(floor_fd, record.data(), record.size(), (n % 1024) * 24) == 24 && ::fdatasync(floor_fd) == 0;
    const auto t2 = std::chrono::steady_clock::now();
    if (!floor_ok) state.SkipWithError("the floor's write failed");
    handoff_s += std::chrono::duration<double>(t1 - t0).count();
    floor_s += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    ++n;
  }
  ::close(floor_fd);
  if (rig.inst.sampler.lstjs != units / 10000) state.SkipWithError("no step hand-off");
  state.counters["pending_writes"] = static_cast<double>(rig.inst.history.pending_writes());
  state.counters["handoff_us"] = 1e6 * handoff_s / static_cast<double>(n);
  state.counters["floor_us"] = 1e6 * floor_s / static_cast<double>(n);
  state.counters["handoff/floor"] = handoff_s / floor_s;
}
BENCHMARK(BM_SAMP_StepChange)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// cdjs walking all 60000 records (the lag time exceeds the whole history).
void BM_cdjs_FullHistory(benchmark::State& state) {
  Rig rig(600000000);
  rig.st.XXX[xxx::kLagTime] = 1.0e6f;
  for (auto _ : state) {
    rig.inst.lag.cdjs();
    benchmark::DoNotOptimize(rig.st.cdTM);
  }
  if (rig.st.lstcd != 0) state.SkipWithError("the walk did not reach record 0");
}
BENCHMARK(BM_cdjs_FullHistory)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kvr
