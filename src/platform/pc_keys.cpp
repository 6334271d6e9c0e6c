// SPDX-License-Identifier: MIT

#include "platform/pc_keys.h"

#include <array>
#include <cctype>
#include <string>

namespace kvr {
namespace {

// Turns characters and key names into keystrokes by searching constant tables. A name first loses
// its modifier prefixes, then is looked up among the named keys and, if it is a single character,
// in the rows of the main block; the gathered flags are put on last.
struct NamedKey {
  std::string_view name;
  uint8_t scan;
  uint8_t ch;
};

constexpr std::array<NamedKey, 27> kNamed{{
    {"Enter", 0x1C, 13}, {"Esc", 0x01, 27}, {"Backspace", 0x0E, 8}, {"Space", 0x39, ' '}, {"Tab", 0x0F, 9},
    {"Up", 0x48, 0},     {"Down", 0x50, 0}, {"Left", 0x4B, 0},      {"Right", 0x4D, 0},   {"Home", 0x47, 0},
    {"End", 0x4F, 0},    {"PgUp", 0x49, 0}, {"PgDn", 0x51, 0},      {"Ins", 0x52, 0},     {"Del", 0x53, 0},
    {"F1", 0x3B, 0},     {"F2", 0x3C, 0},   {"F3", 0x3D, 0},        {"F4", 0x3E, 0},      {"F5", 0x3F, 0},
    {"F6", 0x40, 0},     {"F7", 0x41, 0},   {"F8", 0x42, 0},        {"F9", 0x43, 0},      {"F10", 0x44, 0},
    {"F11", 0x85, 0},    {"F12", 0x86, 0},
}};

// Unshifted and shifted characters of the main block, row by row, with the
// scan code of the first key of each row.
struct KeyRow {
  // Scan codes run on without gaps along a row: 'd' is at index 2 of the row starting at 0x1E, so
  // its code is 0x20. Both strings must have the same length, since one index reads them both.
  uint8_t first_scan;
  std::string_view plain;
  std::string_view shifted;
};

constexpr std::array<KeyRow, 4> kRows{{
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
}};

}  // namespace

std::optional<KeyStroke> pc_key_for_char(char c) {
  if (c == ' ') return KeyStroke{0x39, ' ', 0};
  for (const KeyRow& row : kRows) {
    for (size_t i = 0; i < row.plain.size(); ++i) {
      if (row.plain[i] == c || row.shifted[i] == c)
        return KeyStroke{static_cast<uint8_t>(row.first_scan + i), static_cast<uint8_t>(c), 0};
    }
  }
  return std::nullopt;
}

std::optional<KeyStroke> pc_key_for_name(std::string_view name) {
  uint8_t flags = 0;
  bool ctrl = false;
  for (;;) {
    // Requiring more than the prefix's own length leaves at least one character as the key, so
    // "Ctrl++" means the plus key.
    if (name.size() > 7 && name.substr(0, 7) == "LShift+") {
      flags |= kLeftShift;
      name.remove_prefix(7);
    } else if (name.size() > 7 && name.substr(0, 7) == "RShift+") {
      flags |= kRightShift;
      name.remove_prefix(7);
    } else if (name.size() > 5 && name.substr(0, 5) == "Ctrl+") {
      flags |= kCtrl;
      ctrl = true;
      name.remove_prefix(5);
    } else {
      break;
    }
  }
  std::optional<KeyStroke> k;
  for (const NamedKey& n : kNamed)
    if (n.name == name) k = KeyStroke{n.scan, n.ch, 0};
  if (!k && name.size() == 1) k = pc_key_for_char(name[0]);
  if (!k) return std::nullopt;
  k->flags = flags;
  // Letters become control characters whatever their case: 'q' is 113, and 113 - 97 + 1 = 17.
  // Other keys keep their character and gain only the flag.
  if (ctrl && std::isalpha(static_cast<unsigned char>(k->ch)))
    k->ch = static_cast<uint8_t>(std::tolower(k->ch) - 'a' + 1);
  return k;
}

}  // namespace kvr
