// SPDX-License-Identifier: MIT

// geth: the one place where the instrument waits for input, and its
// heartbeat. Every pass runs one sampling cycle first, keeps the clock
// current, drives the curve window's scroll boxes and returns at every tick
// of DELAYTIME hundredths even when nothing was pressed.
#pragma once

#include <cstdint>
#include <functional>

#include "operator/panel.h"
#include "platform/host.h"
#include "shared/key_codes.h"
#include "shared/state.h"
#include "ui/kit.h"

namespace kvr {

// The event code of one keystroke (Right-Shift rule, Left-Shift rule, Ctrl
// rule, then the character). A GB2312 first byte needs the next keystroke:
// `next` is called to take it.
uint16_t encode_key(const KeyStroke& k, const std::function<KeyStroke()>& next);

class EventPoll {
 public:
  EventPoll(State& st, ui::Kit& kit, Host& host, Panel& panel);

  // Called at the start of every pass (SAMP); unset: nothing.
  std::function<void()> sampler;
  // Repaints the curve window (redraw); unset: nothing.
  std::function<void()> curve_redraw;
  // The main menu a fresh left press is handed to; unset: none.
  ui::ButtonMenu* menu = nullptr;
  // Takes the key that acknowledges the alarms, in every screen and dialog
  // (it never reaches them); unset: the key goes on like any other.
  std::function<void()> acknowledge_alarms;

  uint16_t geth();
  // One pass that reads no input: the host's wait step, the sampling cycle
  // and the clock. The kit's waits for a button to be let go run on it, so
  // that nothing stops while the operator holds a button down.
  void wait_pass();

  // Poll state.
  uint8_t t2 = 0;
  int32_t t3 = 0;
  int16_t lsth = 0;

 private:
  // Steps 1 and 2 of every pass: the wait step, SAMP, the kit's pass hook.
  void sample();
  // Redraws the clock when its second changed; the time it read.
  DateTime keep_clock();
  uint16_t read_input();
  // The kit's trigger table: the first entry that matches the code decides.
  uint16_t triggered(uint16_t c);
  State& st_;
  ui::Kit& kit_;
  Host& host_;
  Panel& panel_;
};

}  // namespace kvr
