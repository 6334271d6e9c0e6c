// SPDX-License-Identifier: MIT

// One instrument's worth of parts for the history tests: a temporary
// working directory, a headless kit on a virtual clock, the shared state,
// and the history store. The kit's key reader stands in for the
// event poll: it counts the question boxes it finds on the screen and
// answers with Enter.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "history/history_record.h"
#include "history/history_store.h"
#include "platform/display.h"
#include "platform/host.h"
#include "platform/virtual_clock.h"
#include "shared/state.h"
#include "support/run_kvr.h"
#include "ui/kit.h"

namespace kvr::test {

inline std::unique_ptr<Display> headless_display() {
  std::string error;
  auto d = make_display("headless", error);
  if (!d) ADD_FAILURE() << "no headless display: " << error;
  return d;
}

struct HistoryRig {
  TempDir dir;
  VirtualClock clock{date_time(2024, 3, 15, 9, 5, 7)};
  Screen screen;
  InputQueue input;
  std::unique_ptr<Display> display = headless_display();
  Host host{clock, *display, screen, input};
  ui::Kit kit{screen, input, host};
  State st;
  HistoryStore store{st, kit, dir.path()};
  int questions = 0;

  HistoryRig() {
    EXPECT_TRUE(kit.load_HZK(KVR_BUILD_DATA_DIR "/HZK16J"));
    kit.geth = [this]() -> uint16_t {
      // The title bar of the box at column 10, row 100.
      if (screen.at(10 * 8 + 6, 100 + 6) == kit._TitleBk) ++questions;
      return 13;
    };
  }

  std::filesystem::path history_file() const { return dir / kHistoryFileName; }
  std::filesystem::path stop_file() const { return dir / kStopTimeFileName; }

  // Sets the values savedata stores: field k and the stop time.
  void set_record(const std::array<float, kRecordFields>& fields, float stop_time) {
    for (int k = 0; k < kRecordFields; ++k) st.YYY[st.tab[k]] = fields[k];
    st.YYY[yyy::kStopTime] = stop_time;
  }
};

// The record the tests write at index j: distinct, exactly representable values.
inline std::array<float, kRecordFields> sample_record(uint32_t j) {
  std::array<float, kRecordFields> r{};
  for (int k = 0; k < kRecordFields; ++k) r[k] = static_cast<float>(j) + 0.125f * static_cast<float>(k + 1);
  return r;
}
inline float sample_stop_time(uint32_t j) { return static_cast<float>(j) * 0.5f + 0.25f; }

}  // namespace kvr::test
