// SPDX-License-Identifier: MIT

// One wait step of the program. Every wait — the event poll and the kit's
// own waits for a button release — goes through Host::pass, so that a
// virtual clock advances, the window is kept current, input arrives and
// automation scripts run wherever the program happens to be waiting.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/screen.h"

namespace kvr {

class Host {
 public:
  Host(Clock& clock, Display& display, Screen& screen, InputQueue& input);

  // One pass: advance the clock, present the screen when it changed (at
  // most 60 times a second), take input, then run the pass hooks. With
  // wait_ms > 0 and no key waiting, a pass on the system clock first sleeps
  // until its deadline. Deadlines lie one idle pass period (1 ms) apart,
  // counted from the previous deadline rather than from the end of the
  // previous pass, so the rate does not drift with the work of a pass: an
  // idle instrument samples a thousand times a second with the processor
  // asleep in between. A pass that finds its deadline more than a period
  // gone (after a busy stretch) starts the count afresh instead of rushing
  // to catch up.
  // keys_wait: the caller reads no keys in this wait (the busy printer), so
  // a key waiting does not cut the idle pause short.
  void pass(int wait_ms = 0, bool keys_wait = false);

  // Presents the screen now if it changed, outside any pass, but no more
  // than 60 times a second of wall time: for work that holds the program
  // up without passes (the start-up load), so that its progress shows.
  void present_now();

  // Waits `ms` milliseconds of the clock in passes (so scripts run and the
  // window stays current meanwhile); nothing else happens in them.
  void delay_ms(int ms);

  // A pass of a halted instrument, which samples and reads nothing any
  // more: after it the program rests, 50 ms on the system clock and 1 ms on
  // a virtual one (whose automation script still runs), so a halt keeps no
  // core busy.
  void rest();

  // Hooks run at the end of every pass (the script runner).
  void add_pass_hook(std::function<void()> hook) { hooks_.push_back(std::move(hook)); }

  // Runs the virtual clock no faster than `speed` times the wall clock
  // (0: as fast as possible).
  void set_speed(double speed) { speed_ = speed; }

  Clock& clock() { return clock_; }
  Display& display() { return display_; }
  Screen& screen() { return screen_; }
  InputQueue& input() { return input_; }
  long passes() const { return passes_; }

 private:
  Clock& clock_;
  Display& display_;
  Screen& screen_;
  InputQueue& input_;
  std::vector<std::function<void()>> hooks_;
  double speed_ = 0.0;
  long passes_ = 0;
  double last_present_s_ = -1.0;
  double last_present_now_wall_s_ = -1.0;
  double wall_start_s_ = 0.0;
  double virtual_start_s_ = 0.0;
  std::chrono::steady_clock::time_point deadline_{};
};

}  // namespace kvr
