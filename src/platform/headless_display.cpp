// SPDX-License-Identifier: MIT

#include "platform/headless_display.h"

#include <chrono>
#include <thread>

namespace kvr {

// Takes frames without drawing them; clearing dirty keeps Host from presenting an unchanged screen
// again.
void HeadlessDisplay::present(Screen& screen) {
  screen.dirty = false;
  ++frames_;
}

void HeadlessDisplay::poll_input(InputQueue&, int wait_ms) {
  // Host::pass polls with 0 and so never sleeps here.
  if (wait_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
}

void HeadlessDisplay::tone(int, int) {}

void HeadlessDisplay::beeper(bool) {}

}  // namespace kvr
