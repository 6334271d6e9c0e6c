// Cost of the sampling cycle on the emulated board through the real
// driver, without and with a 0.1 m step (which writes a history record
// durably), and of placing the lag pointer over a full 60000-record
// history.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "acquisition/depth.h"
#include "acquisition/lag_depth.h"
#include "acquisition/pm515.h"
#include "acquisition/sampling.h"
#include "core/cmos_store.h"
#include "core/le_bytes.h"
#include "core/panel.h"
#include "core/state.h"
#include "history/history_record.h"
#include "history/history_store.h"
#include "platform/display.h"
#include "platform/host.h"
#include "platform/virtual_clock.h"
#include "sim/emulated_pm515.h"
#include "ui/kit.h"

namespace kvr {
namespace {

class NullCmos : public CmosBytes {
 public:
  uint8_t read(uint8_t) override { return 0; }
  void write(uint8_t, uint8_t) override {}
  void sync() override {}
};

// The acquisition chain in a scratch working directory.
struct Rig {
  explicit Rig(int32_t JS = 0) {
    dir = std::filesystem::temp_directory_path() / ("kvr-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    if (JS > 0) write_full_history();
    std::string error;
    display = make_display("headless", error);
    host = std::make_unique<Host>(clock, *display, screen, input);
    kit = std::make_unique<ui::Kit>(screen, input, *host);
    kit->geth = []() -> uint16_t { return 13; };
    panel = std::make_unique<Panel>(st, *kit, clock);
    st.JS = JS;
    history = std::make_unique<HistoryStore>(st, *kit, *panel, dir);
    history->loaddisk(1);
    lag = std::make_unique<LagDepth>(st, depth, *history);
    sampler = std::make_unique<Sampler>(st, pm515, clock, depth, *lag, *history, cmos);
    board.outb(static_cast<uint16_t>(st.baseaddr + pm515reg::kEnable), 1);
    for (int16_t c = 0; c < 3; ++c) {
      pm515.pm515setc(st.baseaddr, c, 2);
      pm515.pm515writec(st.baseaddr, c, 0);
    }
    st.XXX9 = 10;
    st.XXX[8] = 1.0f;
  }
  ~Rig() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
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

  std::filesystem::path dir;
  VirtualClock clock{DateTime{{2024, 15, 3}, {5, 9, 0, 7}}};
  Screen screen;
  InputQueue input;
  std::unique_ptr<Display> display;
  std::unique_ptr<Host> host;
  std::unique_ptr<ui::Kit> kit;
  State st;
  std::unique_ptr<Panel> panel;
  std::unique_ptr<HistoryStore> history;
  NullCmos bytes;
  CmosStore cmos{bytes};
  DepthTracker depth{st, cmos};
  std::unique_ptr<LagDepth> lag;
  sim::EmulatedPm515 board;
  Pm515 pm515{board};
  std::unique_ptr<Sampler> sampler;
};

void BM_SAMP_NoStep(benchmark::State& state) {
  Rig rig;
  rig.st.YYY[0] = 123.45f;
  rig.depth.GETZT(0);
  rig.sampler->SAMP();
  for (auto _ : state) {
    rig.clock.advance(1);
    rig.board.inject_pulses(0, 3);
    rig.sampler->SAMP();
  }
  benchmark::DoNotOptimize(rig.st.YYY);
}
BENCHMARK(BM_SAMP_NoStep)->Unit(benchmark::kMicrosecond);

// Every call finds a new depth index: the hand-off writes a record (memory
// and both files, each on stable storage) and sums the interval.
void BM_SAMP_StepChange(benchmark::State& state) {
  Rig rig;
  // 123.05 m and 123.15 m: indices 1230 and 1231.
  int32_t units = 12305000;
  for (auto _ : state) {
    units = units == 12305000 ? 12315000 : 12305000;
    rig.st.JS = units;
    rig.st.ZTWZ = units;
    rig.clock.advance(1);
    rig.sampler->SAMP();
  }
  if (rig.sampler->lstjs != units / 10000) state.SkipWithError("no step hand-off");
  state.counters["pending_writes"] = static_cast<double>(rig.history->pending_writes());
}
BENCHMARK(BM_SAMP_StepChange)->Unit(benchmark::kMicrosecond);

// cdjs walking all 60000 records (the lag time exceeds the whole history).
void BM_cdjs_FullHistory(benchmark::State& state) {
  Rig rig(600000000);
  rig.st.XXX[10] = 1.0e6f;
  for (auto _ : state) {
    rig.lag->cdjs();
    benchmark::DoNotOptimize(rig.st.cdTM);
  }
  if (rig.st.lstcd != 0) state.SkipWithError("the walk did not reach record 0");
}
BENCHMARK(BM_cdjs_FullHistory)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kvr
