// SPDX-License-Identifier: MIT

#include "platform/sdl_keymap.h"

namespace kvr {
namespace {

// Turns an SDL scancode and its modifier mask into a keystroke. The scancode picks an entry from a
// table that is built on the first lookup and only read afterwards; the entry's kind then decides
// how the modifiers choose the character. Slots the table leaves unfilled keep kNone, which makes
// the lookup return nothing. Alt is applied last and overrides whatever character was chosen.
enum class Kind : uint8_t { kNone, kChar, kLetter, kExtended, kKeypad };

struct Key {
  Kind kind = Kind::kNone;
  uint8_t scan = 0;
  char normal = 0;   // character without shift (keypad: with Num Lock)
  char shifted = 0;  // character with shift
};

struct Table {
  Key keys[SDL_NUM_SCANCODES];

  void ch(SDL_Scancode sc, uint8_t scan, char normal, char shifted) { keys[sc] = {Kind::kChar, scan, normal, shifted}; }
  void ext(SDL_Scancode sc, uint8_t scan) { keys[sc] = {Kind::kExtended, scan, 0, 0}; }
  void pad(SDL_Scancode sc, uint8_t scan, char digit) { keys[sc] = {Kind::kKeypad, scan, digit, digit}; }

  Table() {
    // Indexed alphabetically, since the codes follow the key rows and cannot be computed: 'a'
    // takes entry 0, 0x1E, and 'q' entry 16, 0x10.
    static constexpr uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                                0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                                0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    for (int i = 0; i < 26; ++i)
      keys[SDL_SCANCODE_A + i] = {Kind::kLetter, kLetterScan[i], static_cast<char>('a' + i),
                                  static_cast<char>('A' + i)};
    static constexpr char kShiftedDigit[10] = {'!', '@', '#', '$', '%', '^', '&', '*', '(', ')'};
    // Stops at 9 because '1' + 9 would be ':'; the zero key is entered on its own below.
    for (int i = 0; i < 9; ++i)
      ch(static_cast<SDL_Scancode>(SDL_SCANCODE_1 + i), static_cast<uint8_t>(0x02 + i), static_cast<char>('1' + i),
         kShiftedDigit[i]);
    ch(SDL_SCANCODE_0, 0x0B, '0', ')');
    ch(SDL_SCANCODE_ESCAPE, 0x01, 27, 27);
    ch(SDL_SCANCODE_MINUS, 0x0C, '-', '_');
    ch(SDL_SCANCODE_EQUALS, 0x0D, '=', '+');
    ch(SDL_SCANCODE_BACKSPACE, 0x0E, 8, 8);
    // Shift+Tab has no character, so only scan code 0x0F and the shift flag identify it.
    ch(SDL_SCANCODE_TAB, 0x0F, 9, 0);
    ch(SDL_SCANCODE_LEFTBRACKET, 0x1A, '[', '{');
    ch(SDL_SCANCODE_RIGHTBRACKET, 0x1B, ']', '}');
    ch(SDL_SCANCODE_RETURN, 0x1C, 13, 13);
    ch(SDL_SCANCODE_SEMICOLON, 0x27, ';', ':');
    ch(SDL_SCANCODE_APOSTROPHE, 0x28, '\'', '"');
    ch(SDL_SCANCODE_GRAVE, 0x29, '`', '~');
    ch(SDL_SCANCODE_BACKSLASH, 0x2B, '\\', '|');
    ch(SDL_SCANCODE_COMMA, 0x33, ',', '<');
    ch(SDL_SCANCODE_PERIOD, 0x34, '.', '>');
    ch(SDL_SCANCODE_SLASH, 0x35, '/', '?');
    ch(SDL_SCANCODE_SPACE, 0x39, ' ', ' ');
    // These keypad keys are plain characters, so Num Lock does not affect them; Enter and divide
    // give the same scan codes as their main-block keys.
    ch(SDL_SCANCODE_KP_ENTER, 0x1C, 13, 13);
    ch(SDL_SCANCODE_KP_DIVIDE, 0x35, '/', '/');
    ch(SDL_SCANCODE_KP_MULTIPLY, 0x37, '*', '*');
    ch(SDL_SCANCODE_KP_MINUS, 0x4A, '-', '-');
    ch(SDL_SCANCODE_KP_PLUS, 0x4E, '+', '+');
    // F1 to F10 run from 0x3B to 0x44; F11 and F12 lie outside that run and need their own
    // entries.
    for (int i = 0; i < 10; ++i) ext(static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + i), static_cast<uint8_t>(0x3B + i));
    ext(SDL_SCANCODE_F11, 0x57);
    ext(SDL_SCANCODE_F12, 0x58);
    ext(SDL_SCANCODE_HOME, 0x47);
    ext(SDL_SCANCODE_UP, 0x48);
    ext(SDL_SCANCODE_PAGEUP, 0x49);
    ext(SDL_SCANCODE_LEFT, 0x4B);
    ext(SDL_SCANCODE_RIGHT, 0x4D);
    ext(SDL_SCANCODE_END, 0x4F);
    ext(SDL_SCANCODE_DOWN, 0x50);
    ext(SDL_SCANCODE_PAGEDOWN, 0x51);
    ext(SDL_SCANCODE_INSERT, 0x52);
    ext(SDL_SCANCODE_DELETE, 0x53);
    // The digit keys share scan codes with the cursor block: keypad 7 without Num Lock yields the
    // same scan code and empty character as Home.
    pad(SDL_SCANCODE_KP_7, 0x47, '7');
    pad(SDL_SCANCODE_KP_8, 0x48, '8');
    pad(SDL_SCANCODE_KP_9, 0x49, '9');
    pad(SDL_SCANCODE_KP_4, 0x4B, '4');
    pad(SDL_SCANCODE_KP_5, 0x4C, '5');
    pad(SDL_SCANCODE_KP_6, 0x4D, '6');
    pad(SDL_SCANCODE_KP_1, 0x4F, '1');
    pad(SDL_SCANCODE_KP_2, 0x50, '2');
    pad(SDL_SCANCODE_KP_3, 0x51, '3');
    pad(SDL_SCANCODE_KP_0, 0x52, '0');
    pad(SDL_SCANCODE_KP_PERIOD, 0x53, '.');
  }
};

const Table& table() {
  static const Table t;
  return t;
}

}  // namespace

std::optional<KeyStroke> keystroke_from_sdl(SDL_Scancode sc, uint16_t mod) {
  // Must come before the lookup, as the scancode indexes the array directly.
  if (sc < 0 || sc >= SDL_NUM_SCANCODES) return std::nullopt;
  const Key& key = table().keys[sc];
  if (key.kind == Kind::kNone) return std::nullopt;

  KeyStroke k;
  k.scan = key.scan;
  if (mod & KMOD_RSHIFT) k.flags |= kRightShift;
  if (mod & KMOD_LSHIFT) k.flags |= kLeftShift;
  if (mod & KMOD_CTRL) k.flags |= kCtrl;
  // Either shift key counts here, while the flags above keep left and right apart.
  bool shift = (mod & KMOD_SHIFT) != 0;
  bool alt = (mod & KMOD_ALT) != 0;

  switch (key.kind) {
    case Kind::kLetter:
      // Ctrl wins over Shift and Caps Lock: Ctrl+C gives 'c' - 'a' + 1 = 3. Without it, Shift and
      // Caps Lock cancel out, so both together type lower case.
      if (mod & KMOD_CTRL)
        k.ch = static_cast<uint8_t>(key.normal - 'a' + 1);
      else
        k.ch = static_cast<uint8_t>((shift != ((mod & KMOD_CAPS) != 0)) ? key.shifted : key.normal);
      break;
    case Kind::kChar:
      k.ch = static_cast<uint8_t>(shift ? key.shifted : key.normal);
      break;
    case Kind::kKeypad:
      // With Num Lock (and no shift) the keypad types digits; otherwise it
      // is the cursor block, which has no character.
      k.ch = ((mod & KMOD_NUM) && !shift) ? static_cast<uint8_t>(key.normal) : 0;
      break;
    case Kind::kExtended:
    case Kind::kNone:
      k.ch = 0;
      break;
  }
  // Alt combinations reach the program as scan codes alone.
  if (alt) k.ch = 0;
  return k;
}

}  // namespace kvr
