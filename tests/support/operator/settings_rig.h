// SPDX-License-Identifier: MIT

// The settings screens over a scripted key reader: the state, the kit, the
// main menu, the input window, the panel and the depth state, with the
// files in a fresh directory. A script that runs dry answers Esc and '9'
// in turn, which ends any input window, question box or settings screen,
// so a test that expects fewer keys than the screen reads fails instead of
// hanging; the overrun is counted.
#pragma once

#include <string>
#include <vector>

#include "acquisition/depth.h"
#include "operator/panel.h"
#include "operator/settings_screen.h"
#include "operator/wininp.h"
#include "shared/gb2312.h"
#include "support/operator/command_rig.h"
#include "support/run_kvr.h"

namespace kvr::test {

struct SettingsRig : CommandRig {
  SettingsRig() {
    kit.geth = [this]() -> uint16_t {
      if (!keys.codes.empty()) return next_code();
      ++keys.overruns;
      return keys.overruns % 2 ? code::kEsc : uint16_t{'9'};
    };
    keys.on_read = [this](int) { frames.push_back(screen.pixels); };
  }

  // Types a number into the input window and answers yes.
  void enter(const std::string& number) {
    keys.type(number);
    keys.key(code::kEnter);
    keys.key(code::kEnter);
  }

  // The question box (column 10, y 100) is up in frame f: its title bar is
  // the kit's title colour across the box.
  bool box_up(size_t f) const { return f < frames.size() && ink(frames[f], 84, 104, 235, 125, 1) > 2000; }
  bool any_box_up() const {
    for (size_t f = 0; f < frames.size(); ++f)
      if (box_up(f)) return true;
    return false;
  }

  using Frame = decltype(Screen::pixels);
  static int ink(const Frame& px, int x0, int y0, int x1, int y1, int c) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) n += px[static_cast<size_t>(y) * 640 + x] == c;
    return n;
  }

  TempDir dir;
  Panel panel{st, kit, clock};
  DepthTracker depth{st, cmos};
  InputWindow window{kit, main_menu};
  SettingsScreen settings{st, kit, main_menu, window, panel, depth, clock, dir.path()};
  // The screen as each read of a key found it.
  std::vector<Frame> frames;
};

// A linear calibration table: 1000 counts a metre.
inline void linear_table(State& st) {
  for (int i = 0; i < 36; ++i) st.JCBM[i] = 1000 * i;
}

}  // namespace kvr::test
