// SPDX-License-Identifier: MIT

// Presentation backends: they show the Screen and deliver input events.
#pragma once

#include <memory>
#include <string>

#include "platform/input.h"
#include "platform/screen.h"

namespace kvr {

class Display {
 public:
  virtual ~Display() = default;
  // Shows the screen if it changed (clears screen.dirty).
  virtual void present(Screen& screen) = 0;
  // Moves pending input into `input`, waiting up to wait_ms for some to
  // arrive (0: do not wait).
  virtual void poll_input(InputQueue& input, int wait_ms) = 0;
  // Sounds a tone (Hz) for ms milliseconds; silent where no sound exists.
  virtual void tone(int hz, int ms) = 0;
  // The beeper: sounds from a call with true until the next call with
  // false, however long that is; silent where no sound exists. Cheap when
  // nothing changes (the host calls it on every pass).
  virtual void beeper(bool on) = 0;
  // Frames presented so far.
  virtual long frames_presented() const = 0;
  // True once the user closed the window.
  virtual bool quit_requested() const = 0;
};

// "sdl" or "headless". Returns null and fills `error` when a backend cannot
// start (no display server, say). `fullscreen` opens a window full screen.
std::unique_ptr<Display> make_display(const std::string& kind, std::string& error, bool fullscreen = false);

}  // namespace kvr
