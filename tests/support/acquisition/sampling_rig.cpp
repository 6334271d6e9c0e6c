// SPDX-License-Identifier: MIT

#include "support/acquisition/sampling_rig.h"

#include <gtest/gtest.h>

namespace kvr::test {

// Entry i holds the counts of i metres: with 1000 a metre the 36 entries run from 0 to 35000.
void linear_table(State& st, int32_t counts_per_metre) {
  for (int i = 0; i < 36; ++i) st.JCBM[i] = counts_per_metre * i;
}

// Built in order of need: the history takes the kit, the lag depth takes the history, and the
// sampler takes both the lag depth and the history.
SamplingRig::SamplingRig() : display(make_display("headless", display_error)) {
  if (!display) ADD_FAILURE() << "no headless display: " << display_error;
  host = std::make_unique<Host>(clock, *display, screen, input);
  kit = std::make_unique<ui::Kit>(screen, input, *host);
  kit->geth = []() -> uint16_t { return 13; };
  history = std::make_unique<HistoryStore>(st, *kit, dir.path());
  lag = std::make_unique<LagDepth>(st, depth, *history);
  sampler = std::make_unique<Sampler>(st, pm515, clock, depth, *lag, *history, cmos);
  if (history->loaddisk(1) != 1) ADD_FAILURE() << "history store not loaded";
  // The board as start-up leaves it: counters in mode 2, loaded with 0.
  board.outb(static_cast<uint16_t>(st.baseaddr + pm515reg::kEnable), 1);
  for (int16_t c = 0; c < 3; ++c) {
    pm515.pm515setc(st.baseaddr, c, 2);
    pm515.pm515writec(st.baseaddr, c, 0);
  }
  st.XXX9 = 10;
  st.XXX[xxx::kDrawworksDirection] = 1.0f;
}

// savedata is given only the index, so the two times go through the shared readings, which are put
// back afterwards so that the next cycle finds them unchanged.
void SamplingRig::put_record(uint16_t j, float drilling_min, float added_min) {
  const std::array<float, 17> saved = st.YYY;
  st.YYY[yyy::kDrillingTime] = drilling_min;
  st.YYY[yyy::kStopTime] = added_min;
  history->savedata(j);
  st.YYY = saved;
}

// The result stays -1 if the load writes nothing.
float SamplingRig::drilling_time(uint16_t j) {
  float v = -1.0f;
  history->loaddata(0, j, &v);
  return v;
}

void SamplingRig::place(double hole_m, double bit_m) {
  st.YYY[yyy::kHoleDepth] = static_cast<float>(hole_m);
  depth.GETZT(yyy::kHoleDepth);
  st.YYY[yyy::kBitPosition] = static_cast<float>(bit_m);
  depth.GETZT(yyy::kBitPosition);
}

// The clock moves before the sample; with the default step, run(100) covers one second.
void SamplingRig::run(int n, int64_t step) {
  for (int i = 0; i < n; ++i) {
    clock.advance(step);
    sampler->SAMP();
  }
}

}  // namespace kvr::test
