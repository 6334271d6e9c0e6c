// SPDX-License-Identifier: MIT

#include "platform/host.h"

#include <chrono>
#include <thread>

namespace kvr {
namespace {

double wall_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A window is refreshed at most this often; a headless presenter is cheap
// either way.
constexpr double kFrameInterval_s = 1.0 / 60.0;

// On the system clock idle passes wake this far apart: a thousand samples a
// second, with the processor asleep in between.
constexpr auto kIdlePassPeriod = std::chrono::microseconds(1000);

// How long a halted program rests after each pass.
constexpr auto kHaltedRestSystem = std::chrono::milliseconds(50);
constexpr auto kHaltedRestVirtual = std::chrono::milliseconds(1);

}  // namespace

Host::Host(Clock& clock, Display& display, Screen& screen, InputQueue& input)
    : clock_(clock), display_(display), screen_(screen), input_(input) {
  wall_start_s_ = wall_seconds();
  virtual_start_s_ = clock_.seconds_since_start();
}

void Host::pass(int wait_ms, bool keys_wait) {
  ++passes_;
  clock_.pass();
  if (clock_.is_virtual() && speed_ > 0.0) {
    // Hold the virtual clock to `speed` times the wall clock.
    double due = wall_start_s_ + (clock_.seconds_since_start() - virtual_start_s_) / speed_;
    double ahead = due - wall_seconds();
    if (ahead > 0) std::this_thread::sleep_for(std::chrono::duration<double>(ahead));
  }
  double now = clock_.seconds_since_start();
  if (screen_.dirty && (last_present_s_ < 0 || now - last_present_s_ >= kFrameInterval_s || now < last_present_s_)) {
    display_.present(screen_);
    last_present_s_ = now;
  }
  display_.poll_input(input_, 0);
  if (!clock_.is_virtual() && wait_ms > 0 && (keys_wait || !input_.key_waiting())) {
    deadline_ += kIdlePassPeriod;
    const auto now = std::chrono::steady_clock::now();
    if (deadline_ + kIdlePassPeriod < now) {
      deadline_ = now;
    } else if (now < deadline_) {
      std::this_thread::sleep_until(deadline_);
    }
  }
  for (auto& hook : hooks_) hook();
}

void Host::present_now() {
  const double now = wall_seconds();
  if (!screen_.dirty || (last_present_now_wall_s_ >= 0 && now - last_present_now_wall_s_ < kFrameInterval_s)) return;
  display_.present(screen_);
  last_present_now_wall_s_ = now;
}

void Host::delay_ms(int ms) {
  const double until = clock_.seconds_since_start() + ms / 1000.0;
  while (clock_.seconds_since_start() < until - 1e-9) pass(1);
}

void Host::rest() {
  pass();
  std::this_thread::sleep_for(clock_.is_virtual() ? kHaltedRestVirtual : kHaltedRestSystem);
}

}  // namespace kvr
