// SPDX-License-Identifier: MIT

// The event codes geth returns for keystrokes, rule by rule.
#include <gtest/gtest.h>

#include "operator/event_poll.h"
#include "platform/pc_keys.h"

namespace kvr {
namespace {

// Resolves key names to keystrokes and checks the number encode_key makes of each from its scan
// code, character and shift bits. Its second argument fetches the next keystroke, which matters
// only for two-byte characters, so the other tests hand it an empty one.
uint16_t code_of(const char* name) {
  auto k = pc_key_for_name(name);
  EXPECT_TRUE(k) << name;
  return encode_key(*k, [] { return KeyStroke{}; });
}

TEST(EventCodes, TableOfKeys) {
  // Up, scan code 72, shows the offsets: 256 + 72 = 328 plain, 384 + 72 = 456 with right shift,
  // 512 + 72 = 584 with left shift. Ctrl+a is 640 + 1 = 641.
  struct Case {
    const char* key;
    uint16_t code;
  } cases[] = {
      {"Enter", 13},
      {"Esc", 27},
      {"Backspace", 8},
      {"0", 48},
      {"9", 57},
      {".", 46},
      {"-", 45},
      {"Space", 32},
      {"Up", 328},
      {"Left", 331},
      {"Right", 333},
      {"Down", 336},
      {"Home", 327},
      {"End", 335},
      {"PgUp", 329},
      {"PgDn", 337},
      {"Del", 339},
      {"F1", 315},
      {"RShift+Up", 456},
      {"LShift+Up", 584},
      {"LShift+Down", 592},
      {"LShift+PgUp", 585},
      {"LShift+Home", 583},
      {"LShift+Left", 587},
      {"RShift+Home", 455},
      {"RShift+PgDn", 465},
      {"LShift+PgDn", 593},
      {"Ctrl+q", 657},
      {"Ctrl+a", 641},
      {"Ctrl+z", 666},
      {"LShift+F1", 315},
  };
  for (const Case& c : cases) EXPECT_EQ(code_of(c.key), c.code) << c.key;
}

TEST(EventCodes, RightShiftRuleComesBeforeLeftShift) {
  // With both bits set the left-shift rule would give 584.
  KeyStroke both{0x48, 0, kRightShift | kLeftShift};
  EXPECT_EQ(encode_key(both, [] { return KeyStroke{}; }), 456);
}

TEST(EventCodes, ShiftOutsideTheKeypadBlockChangesNothing) {
  KeyStroke shifted_a{0x1E, 'A', kLeftShift};
  EXPECT_EQ(encode_key(shifted_a, [] { return KeyStroke{}; }), 'A');
}

TEST(EventCodes, Gb2312PairTakesTheNextKeystroke) {
  // "井" is 0xBE 0xAE in GB2312: the code is second × 256 + first.
  KeyStroke first{0, 0xBE, 0};
  bool asked = false;
  uint16_t c = encode_key(first, [&] {
    asked = true;
    return KeyStroke{0, 0xAE, 0};
  });
  EXPECT_TRUE(asked);
  // 174 × 256 + 190 = 44734.
  EXPECT_EQ(c, 0xAE * 256 + 0xBE);
}

}  // namespace
}  // namespace kvr
