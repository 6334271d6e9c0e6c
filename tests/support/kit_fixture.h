// SPDX-License-Identifier: MIT

// A kit on a headless display and a virtual clock, with the generated font
// loaded: the smallest world in which screens can be drawn and inspected.
#pragma once

#include <memory>
#include <string>

#include "platform/display.h"
#include "platform/host.h"
#include "platform/virtual_clock.h"
#include "ui/kit.h"

namespace kvr::test {

struct KitFixture {
  KitFixture()
      : clock(date_time(2024, 3, 15, 9, 5, 7)),
        display(make_display("headless", error)),
        host(clock, *display, screen, input),
        kit(screen, input, host) {
    kit.default_palette();
    kit.load_HZK(std::string(KVR_BUILD_DATA_DIR) + "/HZK16J");
  }
  std::string error;
  VirtualClock clock;
  Screen screen;
  InputQueue input;
  std::unique_ptr<Display> display;
  Host host;
  ui::Kit kit;

  // Pixels of colour c inside the rectangle x0..x1, y0..y1 (inclusive).
  int count(int x0, int y0, int x1, int y1, int c) const {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) n += screen.at(x, y) == c;
    return n;
  }
};

}  // namespace kvr::test
