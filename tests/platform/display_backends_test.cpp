// SPDX-License-Identifier: MIT

// The presenters: headless, and the SDL2 window driven through SDL's
// dummy video driver with events pushed into its queue; the keyboard
// translation to BIOS keystrokes and the choice of window scale.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/display.h"
#include "platform/sdl_display.h"
#include "platform/sdl_keymap.h"

namespace kvr::test {
namespace {

// Presenting clears the dirty flag even with nothing to show, so a caller that redraws on that
// flag behaves as it would with a window.
TEST(HeadlessDisplay, CountsFramesAndDeliversNothing) {
  std::string error;
  auto d = make_display("headless", error);
  ASSERT_NE(d, nullptr) << error;
  Screen screen;
  InputQueue input;
  d->present(screen);
  d->present(screen);
  EXPECT_FALSE(screen.dirty);
  EXPECT_EQ(d->frames_presented(), 2);
  d->poll_input(input, 0);
  d->tone(900, 100);
  EXPECT_FALSE(input.key_waiting());
  EXPECT_FALSE(d->quit_requested());
}

// An unknown kind gives a null pointer and an error that repeats the name asked for.
TEST(MakeDisplay, UnknownKindIsAnError) {
  std::string error;
  EXPECT_EQ(make_display("vga", error), nullptr);
  EXPECT_NE(error.find("vga"), std::string::npos);
}

// Each row is a key with its modifiers and the keystroke expected. For letters Shift and Caps Lock
// cancel each other, and Ctrl gives the letter's place in the alphabet: Q is 17, Z is 26. Num Lock
// decides whether keypad 2 is a digit or an arrow, while its scan code stays 0x50.
TEST(SdlKeymap, KeysBecomeBiosKeystrokes) {
  struct Case {
    SDL_Scancode sc;
    uint16_t mod;
    // scan names the key and does not change with modifiers. ch is 0 for a key without a
    // character, and for X with Alt. flags carries Shift and Ctrl only: the rows with Caps Lock,
    // Num Lock or Alt alone expect 0.
    uint8_t scan, ch, flags;
  } cases[] = {
      {SDL_SCANCODE_A, 0, 0x1E, 'a', 0},
      {SDL_SCANCODE_A, KMOD_LSHIFT, 0x1E, 'A', kLeftShift},
      {SDL_SCANCODE_A, KMOD_CAPS, 0x1E, 'A', 0},
      {SDL_SCANCODE_A, KMOD_CAPS | KMOD_RSHIFT, 0x1E, 'a', kRightShift},
      {SDL_SCANCODE_Q, KMOD_LCTRL, 0x10, 17, kCtrl},
      {SDL_SCANCODE_Z, KMOD_RCTRL, 0x2C, 26, kCtrl},
      {SDL_SCANCODE_Y, 0, 0x15, 'y', 0},
      {SDL_SCANCODE_N, KMOD_LSHIFT, 0x31, 'N', kLeftShift},
      {SDL_SCANCODE_2, 0, 0x03, '2', 0},
      {SDL_SCANCODE_0, 0, 0x0B, '0', 0},
      {SDL_SCANCODE_PERIOD, 0, 0x34, '.', 0},
      {SDL_SCANCODE_MINUS, 0, 0x0C, '-', 0},
      {SDL_SCANCODE_EQUALS, KMOD_LSHIFT, 0x0D, '+', kLeftShift},
      {SDL_SCANCODE_SPACE, 0, 0x39, ' ', 0},
      {SDL_SCANCODE_RETURN, 0, 0x1C, 13, 0},
      {SDL_SCANCODE_KP_ENTER, 0, 0x1C, 13, 0},
      {SDL_SCANCODE_ESCAPE, 0, 0x01, 27, 0},
      {SDL_SCANCODE_BACKSPACE, 0, 0x0E, 8, 0},
      {SDL_SCANCODE_TAB, 0, 0x0F, 9, 0},
      {SDL_SCANCODE_UP, 0, 0x48, 0, 0},
      {SDL_SCANCODE_UP, KMOD_LSHIFT, 0x48, 0, kLeftShift},
      {SDL_SCANCODE_UP, KMOD_RSHIFT, 0x48, 0, kRightShift},
      {SDL_SCANCODE_DOWN, 0, 0x50, 0, 0},
      {SDL_SCANCODE_LEFT, 0, 0x4B, 0, 0},
      {SDL_SCANCODE_RIGHT, 0, 0x4D, 0, 0},
      {SDL_SCANCODE_HOME, 0, 0x47, 0, 0},
      {SDL_SCANCODE_END, 0, 0x4F, 0, 0},
      {SDL_SCANCODE_PAGEUP, 0, 0x49, 0, 0},
      {SDL_SCANCODE_PAGEDOWN, 0, 0x51, 0, 0},
      {SDL_SCANCODE_INSERT, 0, 0x52, 0, 0},
      {SDL_SCANCODE_DELETE, 0, 0x53, 0, 0},
      {SDL_SCANCODE_F1, 0, 0x3B, 0, 0},
      {SDL_SCANCODE_F10, 0, 0x44, 0, 0},
      {SDL_SCANCODE_F12, 0, 0x58, 0, 0},
      {SDL_SCANCODE_KP_2, KMOD_NUM, 0x50, '2', 0},
      {SDL_SCANCODE_KP_2, 0, 0x50, 0, 0},  // Num Lock off: the cursor block
      {SDL_SCANCODE_KP_PERIOD, KMOD_NUM, 0x53, '.', 0},
      {SDL_SCANCODE_KP_MINUS, 0, 0x4A, '-', 0},
      {SDL_SCANCODE_X, KMOD_LALT, 0x2D, 0, 0},
  };
  for (const Case& c : cases) {
    auto k = keystroke_from_sdl(c.sc, c.mod);
    ASSERT_TRUE(k.has_value()) << SDL_GetScancodeName(c.sc);
    EXPECT_EQ(k->scan, c.scan) << SDL_GetScancodeName(c.sc);
    EXPECT_EQ(k->ch, c.ch) << SDL_GetScancodeName(c.sc) << " mod " << c.mod;
    EXPECT_EQ(k->flags, c.flags) << SDL_GetScancodeName(c.sc) << " mod " << c.mod;
  }
}

TEST(SdlKeymap, ModifiersAloneAndUnknownKeysGiveNothing) {
  for (SDL_Scancode sc : {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_LCTRL, SDL_SCANCODE_LALT,
                          SDL_SCANCODE_CAPSLOCK, SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_APPLICATION})
    EXPECT_FALSE(keystroke_from_sdl(sc, 0).has_value()) << SDL_GetScancodeName(sc);
  // A value past SDL's own range must give nothing as well, so a lookup by scancode has to check
  // its bounds first.
  EXPECT_FALSE(keystroke_from_sdl(static_cast<SDL_Scancode>(SDL_NUM_SCANCODES + 5), 0).has_value());
}

// The picture is 640 by 480. On 1920 by 1080, ninety percent is 1728 by 972: twice the picture,
// 1280 by 960, fits and three times does not. The scale never falls below 1, even on 320 by 200.
// An override of 3 is taken although it exceeds the limit; 0, 17, an empty text or one that is not
// a number falls back to the computed scale.
TEST(SdlScale, LargestWholeScaleWithinNinetyPercentOfTheDesktop) {
  struct Case {
    int w, h;
    const char* override_text;
    int scale;
  } cases[] = {
      {1920, 1080, nullptr, 2}, {1280, 1024, nullptr, 1}, {3840, 2160, nullptr, 4}, {800, 600, nullptr, 1},
      {320, 200, nullptr, 1},   {1920, 1080, "3", 3},     {1920, 1080, "0", 2},     {1920, 1080, "abc", 2},
      {1920, 1080, "17", 2},    {1920, 1080, "", 2},      {1920, 1080, "2x", 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(choose_scale(c.w, c.h, c.override_text), c.scale)
        << c.w << "x" << c.h << " " << (c.override_text ? c.override_text : "-");
}

// Runs the body with the environment changed, restoring it afterwards.
class EnvGuard {
 public:
  // A null value removes the variable. The old value must be saved before the change. Set each
  // name only once per guard: the destructor restores in the order of saving, so a second entry
  // for a name would bring back the first change, not the original.
  void set(const char* name, const char* value) {
    save(name);
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvGuard() {
    for (auto& [name, value] : saved_) {
      if (value.first)
        setenv(name.c_str(), value.second.c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

 private:
  // The text is copied at once, since a later setenv may invalidate the pointer from getenv. The
  // flag keeps a variable that was unset apart from one that was empty, so that the first is
  // removed again and not set to nothing.
  void save(const char* name) {
    const char* v = std::getenv(name);
    saved_.push_back({name, {v != nullptr, v ? v : ""}});
  }
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
};

// All three variables are removed so that SDL has neither a server nor a driver named for it. It
// may still find a display by itself, and then the failure cannot be tested, hence the skip.
TEST(SdlDisplay, FailsCleanlyWithoutADisplayServer) {
  EnvGuard env;
  env.set("DISPLAY", nullptr);
  env.set("WAYLAND_DISPLAY", nullptr);
  env.set("SDL_VIDEODRIVER", nullptr);
  std::string error;
  auto d = make_display("sdl", error);
  if (d) GTEST_SKIP() << "a display is reachable without DISPLAY (KMS console?)";
  EXPECT_NE(error.find("cannot open a window"), std::string::npos) << error;
}

// env is declared before d and so destroyed after it: the window is gone before the environment is
// put back.
struct HiddenWindow {
  EnvGuard env;
  std::unique_ptr<SdlDisplay> d;
  std::string error;
  HiddenWindow() {
    env.set("SDL_VIDEODRIVER", "dummy");
    env.set("SDL_AUDIODRIVER", "dummy");
    // A fixed scale keeps the tests independent of the desktop's size; the event coordinates below
    // are computed for 2.
    env.set("KVR_SCALE", "2");
    // On failure d stays null and error holds the reason, so each test checks d before using it.
    d = SdlDisplay::create(error);
  }
};

// SDL copies the event into its queue, so a test may change and push the same variable again. A
// failed assertion here ends only this helper, not the test that called it.
void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

// The window looks for events every few milliseconds, and SDL hands out
// events queued during one look at the next; four waits of 5 ms include two
// looks.
void take_input(SdlDisplay& d, InputQueue& input) {
  for (int i = 0; i < 4; ++i) d.poll_input(input, 5);
}

TEST(SdlDisplay, PresentsAndTurnsEventsIntoInput) {
  HiddenWindow w;
  ASSERT_NE(w.d, nullptr) << w.error;
  EXPECT_EQ(w.d->scale(), 2);
  Screen screen;
  screen.pointer_visible = true;
  w.d->present(screen);
  EXPECT_FALSE(screen.dirty);
  EXPECT_EQ(w.d->frames_presented(), 1);

  InputQueue input;
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = SDL_SCANCODE_UP;
  e.key.keysym.mod = KMOD_LSHIFT;
  push(e);
  e.key.keysym.scancode = SDL_SCANCODE_LSHIFT;  // a modifier alone: nothing
  push(e);
  SDL_Event m{};
  m.type = SDL_MOUSEMOTION;
  // Window coordinates include the border and the scale. Both window pixels 2 * 100 and 2 * 100 +
  // 1 past the border belong to picture column 100.
  m.motion.x = SdlDisplay::kBorder + 2 * 100 + 1;
  m.motion.y = SdlDisplay::kBorder + 2 * 50;
  push(m);
  SDL_Event b{};
  b.type = SDL_MOUSEBUTTONDOWN;
  b.button.button = SDL_BUTTON_RIGHT;
  // The last window pixel of the picture: (2 * 639 + 1) / 2 rounds down to 639, still inside. The
  // press carries its own position, which replaces the one from the motion before it.
  b.button.x = SdlDisplay::kBorder + 2 * 639 + 1;
  b.button.y = SdlDisplay::kBorder + 2 * 479 + 1;
  push(b);
  take_input(*w.d, input);
  // Two keys went down but only Up is a keystroke; Shift shows in its flags.
  ASSERT_EQ(input.keys.size(), 1u);
  EXPECT_EQ(input.keys[0].scan, 0x48);
  EXPECT_EQ(input.keys[0].ch, 0);
  EXPECT_EQ(input.keys[0].flags, kLeftShift);
  EXPECT_EQ(input.mouse_x, 639);
  EXPECT_EQ(input.mouse_y, 479);
  EXPECT_EQ(input.buttons, kMouseRight);

  b.type = SDL_MOUSEBUTTONUP;
  b.button.x = 0;  // on the border: the picture's edge
  b.button.y = 0;
  push(b);
  take_input(*w.d, input);
  EXPECT_EQ(input.buttons, 0);
  EXPECT_EQ(input.mouse_x, 0);
  EXPECT_EQ(input.mouse_y, 0);

  // Halted: presses are dropped, releases still count.
  input.accepting = false;
  // b still holds the border position from the release above; only the type and the button change.
  b.type = SDL_MOUSEBUTTONDOWN;
  b.button.button = SDL_BUTTON_LEFT;
  push(b);
  e.key.keysym.scancode = SDL_SCANCODE_2;
  e.key.keysym.mod = 0;
  push(e);
  take_input(*w.d, input);
  EXPECT_EQ(input.buttons, 0);
  // The one key is still the Up from before, which nobody has taken out of the queue; the 2 was
  // not added.
  EXPECT_EQ(input.keys.size(), 1u);

  EXPECT_FALSE(w.d->quit_requested());
  // Closing the window is reported even while input is not accepted.
  SDL_Event q{};
  q.type = SDL_QUIT;
  push(q);
  take_input(*w.d, input);
  EXPECT_TRUE(w.d->quit_requested());
}

// Press and release are both queued before the first look. If one look applied both, the button
// would be up again before the caller could read it, and a quick click would be lost.
TEST(SdlDisplay, AClickWhoseReleaseIsAlreadyQueuedIsSeenDown) {
  HiddenWindow w;
  ASSERT_NE(w.d, nullptr) << w.error;
  InputQueue input;
  SDL_Event b{};
  b.type = SDL_MOUSEBUTTONDOWN;
  b.button.button = SDL_BUTTON_LEFT;
  push(b);
  b.type = SDL_MOUSEBUTTONUP;
  push(b);
  bool seen_down = false;
  // Stops at the first look that shows the button down, since the next one may already bring the
  // release. Six tries allow for looks that find nothing yet.
  for (int i = 0; i < 6 && !seen_down; ++i) {
    w.d->poll_input(input, 5);
    seen_down = input.buttons == kMouseLeft;
  }
  EXPECT_TRUE(seen_down);
  take_input(*w.d, input);
  EXPECT_EQ(input.buttons, 0) << "and released at the next look";
}

TEST(SdlDisplay, WaitingForInputReturnsWithoutEvents) {
  HiddenWindow w;
  ASSERT_NE(w.d, nullptr) << w.error;
  InputQueue input;
  // With no events each call must come back by itself when its wait is over.
  for (int i = 0; i < 5; ++i) w.d->poll_input(input, 2);
  EXPECT_FALSE(input.key_waiting());
  w.d->tone(900, 100);  // queued on the dummy device, never blocking
  w.d->tone(900, 100);
  // A frequency of 0 must be accepted as well.
  w.d->tone(0, 100);
}

}  // namespace
}  // namespace kvr::test
