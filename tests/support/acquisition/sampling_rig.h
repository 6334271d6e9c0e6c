// SPDX-License-Identifier: MIT

// One instrument's acquisition chain for the depth and sampling tests: a
// temporary working directory with its history, a headless kit on a
// virtual clock, the emulated board behind the real driver, CMOS bytes in
// memory, and the depth tracker, lag depth and sampling cycle over them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "acquisition/depth.h"
#include "acquisition/lag_depth.h"
#include "acquisition/pm515.h"
#include "acquisition/sampling.h"
#include "history/history_store.h"
#include "platform/display.h"
#include "platform/host.h"
#include "platform/virtual_clock.h"
#include "settings/cmos_store.h"
#include "shared/state.h"
#include "sim/emulated_pm515.h"
#include "support/memory_cmos.h"
#include "support/run_kvr.h"
#include "ui/kit.h"

namespace kvr::test {

// A table of 1000 counts per metre: 1 count = 100 units of 0.00001 m.
void linear_table(State& st, int32_t counts_per_metre = 1000);

struct SamplingRig {
  SamplingRig();

  // Sets the stored record j: drilling time (field 0) and added time.
  void put_record(uint16_t j, float drilling_min, float added_min);
  float drilling_time(uint16_t j);
  // Puts the bit at `bit_m` and the hole at `hole_m` without moving the
  // hook (as the editors do), hook counter as it is.
  void place(double hole_m, double bit_m);
  // Runs n sampling cycles, the clock moving `step` hundredths before each.
  void run(int n, int64_t step = 1);

  TempDir dir;
  VirtualClock clock{date_time(2024, 3, 15, 9, 5, 7)};
  Screen screen;
  InputQueue input;
  std::string display_error;
  std::unique_ptr<Display> display;
  std::unique_ptr<Host> host;
  std::unique_ptr<ui::Kit> kit;
  State st;
  std::unique_ptr<HistoryStore> history;
  MemoryCmos bytes;
  CmosStore cmos{bytes};
  DepthTracker depth{st, cmos};
  std::unique_ptr<LagDepth> lag;
  sim::EmulatedPm515 board;
  Pm515 pm515{board};
  std::unique_ptr<Sampler> sampler;
};

}  // namespace kvr::test
