// SPDX-License-Identifier: MIT

// The presenter for runs without a window: frames are counted, no input
// ever arrives and tones and the beeper are silent.
#pragma once

#include "platform/display.h"

namespace kvr {

class HeadlessDisplay : public Display {
 public:
  void present(Screen& screen) override;
  // Sleeps for wait_ms: nothing can arrive, but a caller that asked to wait
  // must not spin.
  void poll_input(InputQueue& input, int wait_ms) override;
  void tone(int hz, int ms) override;
  void beeper(bool on) override;
  long frames_presented() const override { return frames_; }
  bool quit_requested() const override { return false; }

 private:
  long frames_ = 0;
};

}  // namespace kvr
