// SPDX-License-Identifier: MIT

// The history's costs: the start-up load of a full 6000 m history beside
// one plain read of the same files (and the record-by-record,
// field-by-field reads the load avoids), one durable record write, and one
// repaint of the curve window.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_world.h"
#include "history/curve.h"
#include "history/history_record.h"
#include "platform/virtual_clock.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

// A headless instrument in its own scratch directory; the history files
// are written into it before they are loaded.
struct Rig {
  VirtualClock clock{date_time(2024, 3, 15, 9, 5, 7)};
  BenchWorld world{clock};
  State& st = world.inst->st;
  ui::Kit& kit = world.inst->kit;
  HistoryStore& store = world.inst->history;
  const fs::path& dir = world.dir;
};

// A full history: 60000 records of plausible values, and their stop times.
void write_full_history(const fs::path& dir) {
  std::vector<uint8_t> data(kCreatedRecords * kRecordBytes), stops(kCreatedRecords * kStopTimeBytes);
  for (uint32_t j = 0; j < kCreatedRecords; ++j) {
    RecordBytes r = encode_record({1.5f + j % 7, 0.2f, 30.0f, j * 0.1f - 5.0f, 1200.0f, 80.0f});
    std::copy(r.begin(), r.end(), data.begin() + j * kRecordBytes);
    le::put_f32(&stops[j * kStopTimeBytes], 0.25f * (j % 3));
  }
  std::ofstream(dir / kHistoryFileName, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), data.size());
  std::ofstream(dir / kStopTimeFileName, std::ios::binary)
      .write(reinterpret_cast<const char*>(stops.data()), stops.size());
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The floor: one plain read of each whole file into new memory.
size_t plain_read(const fs::path& dir) {
  size_t total = 0;
  for (const char* name : {kHistoryFileName, kStopTimeFileName}) {
    const int fd = ::open((dir / name).c_str(), O_RDONLY);
    if (fd < 0) continue;
    struct stat st {};
    ::fstat(fd, &st);
    auto buf = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(st.st_size));
    const ssize_t n = ::read(fd, buf.get(), static_cast<size_t>(st.st_size));
    if (n > 0) total += static_cast<size_t>(n);
    benchmark::DoNotOptimize(buf.get());
    ::close(fd);
  }
  return total;
}

// A journal of the files in `dir` holding `steps` steps, as a power cut
// leaves it; written through the store of a rig of its own.
void leave_journal(const fs::path& dir, int steps) {
  VirtualClock clock{date_time(2024, 3, 15, 9, 5, 7)};
  BenchWorld world{clock};
  HistoryStore store(world.inst->st, world.inst->kit, dir);
  store.loaddisk(1);
  for (int j = 0; j < steps; ++j) {
    world.inst->st.YYY[yyy::kDrillingTime] = 1.0f + static_cast<float>(j);
    store.savedata(static_cast<uint16_t>(50000 + j));
  }
}

// The load of a 6000 m history at a start with nothing to take from the
// step journal (its steps: Arg), beside one plain read of both files, each
// timed in turn on the same files in the page cache. As in a program just
// started, every large block either takes is new memory from the system
// (the allocator's threshold for that is held at its default instead of
// rising as blocks are freed), so both pay for touching it. With Arg 63
// the journal holds a full set of steps a power cut kept from the files:
// the load takes them and flushes both files.
void BM_StartupLoadFullHistory(benchmark::State& state) {
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  const int journal_steps = static_cast<int>(state.range(0));
  double load_s = 0, plain_s = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Rig rig;
    write_full_history(rig.dir);
    leave_journal(rig.dir, journal_steps);
    rig.st.JS = 600000000;  // 6000 m
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    int loaded = rig.store.loaddisk(1);
    double t = seconds_since(t0);
    load_s += t;
    state.SetIterationTime(t);
    benchmark::DoNotOptimize(loaded);

    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(plain_read(rig.dir));
    plain_s += seconds_since(t1);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["load_ms"] = 1000.0 * load_s / n;
  state.counters["plain_read_ms"] = 1000.0 * plain_s / n;
  state.counters["load/plain"] = load_s / plain_s;
}
BENCHMARK(BM_StartupLoadFullHistory)->Arg(0)->Arg(63)->UseManualTime()->Unit(benchmark::kMillisecond);

// For comparison: positioning at every record and reading its six fields
// 4 bytes at a time, as the load would if done field by field.
void BM_FieldByFieldReads(benchmark::State& state) {
  Rig rig;
  write_full_history(rig.dir);
  std::vector<float> column(kCreatedRecords);
  for (auto _ : state) {
    std::FILE* f = std::fopen((rig.dir / kHistoryFileName).c_str(), "rb");
    for (uint32_t j = 0; j < kCreatedRecords; ++j) {
      std::fseek(f, static_cast<long>(j * kRecordBytes), SEEK_SET);
      for (int k = 0; k < kRecordFields; ++k) {
        uint8_t b[4] = {};
        if (std::fread(b, 1, 4, f) == 4) column[j] = le::get_f32(b);
      }
    }
    std::fclose(f);
    benchmark::DoNotOptimize(column.data());
  }
}
BENCHMARK(BM_FieldByFieldReads)->Unit(benchmark::kMillisecond);

// One savedata: memory, both files, each flushed to stable storage.
void BM_SavedataDurable(benchmark::State& state) {
  Rig rig;
  rig.store.loaddisk(1);
  uint16_t j = 0;
  for (auto _ : state) {
    rig.st.YYY[yyy::kDrillingTime] = static_cast<float>(j);
    rig.store.savedata(j);
    j = static_cast<uint16_t>((j + 1) % kCreatedRecords);
  }
  state.counters["pending"] = static_cast<double>(rig.store.pending_writes());
}
BENCHMARK(BM_SavedataDurable)->Unit(benchmark::kMicrosecond);

// One repaint at 30 m: field 0 sums its drilling-time intervals, field 4 reads one entry a row.
void BM_Redraw(benchmark::State& state) {
  Rig rig;
  write_full_history(rig.dir);
  rig.st.JS = 3000000;
  rig.store.loaddisk(1);
  rig.st.YYY[yyy::kHoleDepth] = 30.0f;
  rig.st.Newpos = curve_top_for_depth(30.0f);
  rig.st.XXX9 = 10;
  rig.st.HNewpos = static_cast<uint16_t>(state.range(0));
  for (auto _ : state) {
    redraw(rig.st, rig.kit, rig.store);
    benchmark::DoNotOptimize(rig.world.inst->screen.pixels.data());
  }
}
BENCHMARK(BM_Redraw)->Arg(0)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kvr
