// SPDX-License-Identifier: MIT

// Keyboard and mouse as the PC's BIOS and mouse driver presented them:
// a keyboard buffer of (scan code, character) pairs with the shift/ctrl
// state, and the pointer position and button bits in framebuffer pixels.
#pragma once

#include <cstdint>
#include <deque>

namespace kvr {

// Bits of the BIOS keyboard flag byte that the event poll reads.
enum KeyFlags : uint8_t {
  kRightShift = 0x01,
  kLeftShift = 0x02,
  kCtrl = 0x04,
};

struct KeyStroke {
  uint8_t scan = 0;   // PC set-1 scan code
  uint8_t ch = 0;     // character; 0 for extended keys
  uint8_t flags = 0;  // KeyFlags held when the key went down
};

// Mouse button bits as the driver reports them.
enum MouseButtons : uint8_t {
  kMouseLeft = 1,
  kMouseRight = 2,
  kMouseMiddle = 4,
};

struct InputQueue {
  std::deque<KeyStroke> keys;
  // Codes put back with ungeth; they are read before the keyboard buffer.
  std::deque<uint16_t> pushed_codes;
  int mouse_x = 320;
  int mouse_y = 240;
  uint8_t buttons = 0;
  // While false (halted states) keys and clicks are dropped.
  bool accepting = true;

  void push_key(KeyStroke k) {
    if (accepting) keys.push_back(k);
  }
  bool key_waiting() const { return !pushed_codes.empty() || !keys.empty(); }
};

}  // namespace kvr
