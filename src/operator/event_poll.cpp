// SPDX-License-Identifier: MIT

#include "operator/event_poll.h"

#include <algorithm>

#include "shared/truncate.h"

namespace kvr {

// Waits for input while the instrument keeps running. geth repeats passes of sampling, reading
// input and refreshing the clock until a tick has gone by or a code arrives, and the trigger table
// may then replace that code. Pushed codes are read before keystrokes, and keystrokes before the
// mouse. Poll state kept between calls tells a new tick from an old one and a fresh press from a
// held button.
uint16_t encode_key(const KeyStroke& k, const std::function<KeyStroke()>& next) {
  const bool keypad_block = k.scan >= code::scan::kKeypadFirst && k.scan <= code::scan::kKeypadLast;
  if (keypad_block && (k.flags & kRightShift)) return static_cast<uint16_t>(code::kRightShiftBase + k.scan);
  if (keypad_block && (k.flags & kLeftShift)) return static_cast<uint16_t>(code::kLeftShiftBase + k.scan);
  // Ctrl+M and Enter can both carry character 13; the Ctrl flag tells them apart.
  if (k.ch >= 1 && k.ch <= 26 && (k.flags & kCtrl)) return static_cast<uint16_t>(code::kCtrlBase + k.ch);
  if (k.ch == 0) return static_cast<uint16_t>(code::kExtendedBase + k.scan);
  if (k.ch & 0x80) {
    KeyStroke second = next();
    // The second byte goes into the high half: 0xC4 followed by 0xE3 gives 0xE3C4.
    return static_cast<uint16_t>(second.ch * 256 + k.ch);
  }
  return k.ch;
}

EventPoll::EventPoll(State& st, ui::Kit& kit, Host& host, Panel& panel)
    : st_(st), kit_(kit), host_(host), panel_(panel) {}

uint16_t EventPoll::read_input() {
  InputQueue& in = host_.input();
  if (!in.pushed_codes.empty()) {
    uint16_t c = in.pushed_codes.front();
    in.pushed_codes.pop_front();
    return c;
  }
  if (!in.keys.empty()) {
    KeyStroke k = in.keys.front();
    in.keys.pop_front();
    const uint16_t c = encode_key(k, [&in] {
      // A first byte with nothing queued behind it gets an empty keystroke; waiting here would
      // stop the sampling.
      if (in.keys.empty()) return KeyStroke{};
      KeyStroke n = in.keys.front();
      in.keys.pop_front();
      return n;
    });
    if (c == code::kAcknowledgeAlarms && acknowledge_alarms) {
      acknowledge_alarms();
      // Reported as no input, so the screen that is waiting never sees the key.
      return code::kNone;
    }
    return c;
  }
  uint16_t mouse = kit_.get_mouse_status();
  if (mouse != code::kMouseLeft) {
    // Notes that the left button was not down at this reading, which makes the next left press a
    // fresh one.
    lsth = 1;
    return mouse;
  }
  // Only a fresh press goes to the menu. While the button stays down, later readings return the
  // plain mouse code, so one press cannot work a menu button repeatedly.
  if (lsth == 1 && menu != nullptr) {
    lsth = 0;
    return kit_.button_menu(*menu, code::kMouseLeft);
  }
  lsth = 0;
  return mouse;
}

void EventPoll::sample() {
  // Between passes wait briefly for input so that an idle instrument does
  // not spin a core; a virtual clock never waits.
  host_.pass(host_.input().key_waiting() ? 0 : 1);
  if (sampler) sampler();
  if (kit_._GethFunction) kit_._GethFunction(kit_._GethParameter);
}

DateTime EventPoll::keep_clock() {
  DateTime now = host_.clock().now();
  if (now.time.second != t2) {
    panel_.disptime(0);
    t2 = static_cast<uint8_t>(now.time.second);
  }
  return now;
}

void EventPoll::wait_pass() {
  sample();
  keep_clock();
}

uint16_t EventPoll::geth() {
  // The main menu's mark of a click it has just turned into a key is meant
  // for the main loop's very next menu call. When a dialog read that key
  // instead, the click is used up: a new read means nobody is handing it back.
  if (menu != nullptr) menu->click_pending = false;
  for (;;) {
    sample();
    uint16_t c = read_input();

    DateTime now = keep_clock();
    // Ticks follow the clock, not the moment of the call, so the first wait may be short. With
    // DELAYTIME 100, 1234 hundredths is tick 12, and geth returns when it becomes 13. A zero
    // DELAYTIME counts as 1 to avoid dividing by zero.
    int32_t tick = huntime(now.time) / (st_.DELAYTIME ? st_.DELAYTIME : 1);
    // Tested for a difference, not for growth, so a clock that goes back also ends the wait.
    if (tick != t3) {
      t3 = tick;
      return triggered(c);
    }

    uint16_t metres10 = static_cast<uint16_t>(10 * static_cast<uint16_t>(trunc32(st_.YYY[yyy::kHoleDepth])));
    // Ten steps a metre less 242, and at least 1: a depth of 100.7 m gives 1000 - 242 = 758, one
    // of 24 m gives 1.
    int range = metres10 > 242 ? static_cast<uint16_t>(metres10 - 242) : 1;
    kit_.scroll_v_box(608, 92, 268, 242, c, range, st_.Newpos, st_.Oldpos);
    kit_.scroll_h_box(408, 344, 200, 1, c, 5, st_.HNewpos, st_.HOldpos);

    if (st_.Newpos != st_.lstNewpos) {
      if (curve_redraw) curve_redraw();
      st_.lstNewpos = st_.Newpos;
    }
    if (st_.HNewpos != st_.HlstNewpos) {
      if (curve_redraw) curve_redraw();
      st_.HlstNewpos = st_.HNewpos;
    }
    if (c != code::kNone) return triggered(c);
  }
}

uint16_t EventPoll::triggered(uint16_t c) {
  const int count = std::clamp(kit_._TriggerCount, 0, ui::Kit::kMaxTriggers);
  for (int i = 0; i < count; ++i) {
    const ui::Trigger& t = kit_._Trigger[i];
    // Zero in the table means no key or no mouse event, so a code of zero sets nothing off.
    const bool key = t.press_key != 0 && t.press_key == c;
    const bool mouse = t.mouse_affair != 0 && t.mouse_affair == c && kit_._MouseCol >= t.left &&
                       kit_._MouseCol <= t.right && kit_._MouseRow >= t.top && kit_._MouseRow <= t.bottom;
    // A matching entry without a function is passed over, and the search goes on.
    if ((key || mouse) && t.trigger) return t.trigger(c);
  }
  return c;
}

}  // namespace kvr
