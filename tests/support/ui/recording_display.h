// SPDX-License-Identifier: MIT

// A headless presenter that remembers the tones it was asked for, and the
// world around it: the kit on a virtual clock.
#pragma once

#include <utility>
#include <vector>

#include "platform/headless_display.h"
#include "platform/host.h"
#include "platform/virtual_clock.h"
#include "ui/kit.h"

namespace kvr::test {

class RecordingDisplay : public HeadlessDisplay {
 public:
  void tone(int hz, int ms) override { tones.emplace_back(hz, ms); }
  std::vector<std::pair<int, int>> tones;
};

struct ToneRig {
  VirtualClock clock{DateTime{}};
  Screen screen;
  InputQueue input;
  RecordingDisplay display;
  Host host{clock, display, screen, input};
  ui::Kit kit{screen, input, host};

  ToneRig() {
    kit.default_palette();
    kit.load_HZK(std::string(KVR_BUILD_DATA_DIR) + "/HZK16J");
  }
};

}  // namespace kvr::test
