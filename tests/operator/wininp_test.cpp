// SPDX-License-Identifier: MIT

#include "operator/wininp.h"

#include <gtest/gtest.h>

#include <optional>

#include "shared/gb2312.h"
#include "support/operator/command_rig.h"

namespace kvr::test {
namespace {

struct WininpTest : CommandRig {
  InputWindow window{kit, main_menu};

  int open(float& v, std::optional<std::string_view> title, int16_t width = 15) {
    return window.wininp(30, 200, width, 80, title, &v, 7, 2);
  }
};

TEST(InputWindowLayoutTest, ButtonsOfTheEditorAndThePasswordWindows) {
  // col 30: the window's left edge is at x 240.
  const InputWindowLayout editor = InputWindowLayout::of(30, 200, 15, true);
  EXPECT_EQ(editor.button_w, 32);
  EXPECT_EQ(editor.no_x, 240 + 20);
  EXPECT_EQ(editor.yes_x, 240 + 68);
  EXPECT_EQ(editor.entry_col, 33);
  EXPECT_EQ(editor.entry_y, 227);
  EXPECT_EQ(editor.button_y, 227 + 18 + 4);

  const InputWindowLayout password = InputWindowLayout::of(30, 200, 20, true);
  EXPECT_EQ(password.button_w, 48);
  EXPECT_EQ(password.no_x, 240 + 18 + 4);
  EXPECT_EQ(password.yes_x, 240 + 2 * 18 + 48 + 4);

  const InputWindowLayout untitled = InputWindowLayout::of(30, 200, 15, false);
  EXPECT_EQ(untitled.entry_y, 208);
  EXPECT_EQ(untitled.button_y, 208 + 18 + 4);
}

TEST_F(WininpTest, DecliningAfterTypingLeavesTheVariable) {
  float v = 3.0f;
  keys.type("12.5");
  keys.key(code::kEnter);
  keys.key('N');
  EXPECT_EQ(open(v, gb("钻时间隔:m")), 0);
  EXPECT_EQ(v, 3.0f);
  EXPECT_EQ(keys.overruns, 0);
}

TEST_F(WininpTest, EnterTwiceStoresTheTypedNumber) {
  float v = 3.0f;
  keys.type("12.5");
  keys.key(code::kEnter);
  keys.key(code::kEnter);
  EXPECT_EQ(open(v, gb("钻时间隔:m")), 1);
  EXPECT_EQ(v, 12.5f);
  EXPECT_EQ(keys.overruns, 0);
}

TEST_F(WininpTest, AnswerKeysAndIgnoredCodes) {
  struct Case {
    uint16_t answer;
    int result;
  };
  const Case cases[] = {{code::kEnter, 1}, {'Y', 1}, {'y', 1}, {code::kEsc, 0}, {'N', 0}, {'n', 0}};
  for (const Case& c : cases) {
    float v = 1.0f;
    keys.type("7");
    keys.key(code::kEnter);
    // None of these answers: a tick, the right button, other keys, the
    // keypad's digits and backspace, an arrow key.
    for (uint16_t ignored : {uint16_t{0}, code::kMouseRight, uint16_t{'x'}, uint16_t{'5'}, code::kBackspace, code::kUp})
      keys.key(ignored);
    keys.key(c.answer);
    EXPECT_EQ(open(v, gb("量程标定")), c.result) << "answer " << c.answer;
    EXPECT_EQ(v, c.result ? 7.0f : 1.0f) << "answer " << c.answer;
    EXPECT_EQ(keys.overruns, 0) << "answer " << c.answer;
  }
}

TEST_F(WininpTest, ClicksOnTheButtonsEdgesIncluded) {
  const InputWindowLayout l = InputWindowLayout::of(30, 200, 15, true);
  struct Case {
    int x, y;
    int result;
  };
  const Case cases[] = {
      {l.yes_x, l.button_y, 1},
      {l.yes_x + 32, l.button_y + 24, 1},
      {l.no_x, l.button_y + 24, 0},
      {l.no_x + 32, l.button_y, 0},
  };
  for (const Case& c : cases) {
    float v = 1.0f;
    keys.type("4");
    keys.key(code::kEnter);
    // Presses just outside both buttons and between them are ignored.
    keys.click(l.no_x - 1, l.button_y);
    keys.click(l.no_x + 33, l.button_y);
    keys.click(l.yes_x + 33, l.button_y);
    keys.click(l.yes_x, l.button_y - 1);
    keys.click(l.yes_x, l.button_y + 25);
    keys.click(c.x, c.y);
    EXPECT_EQ(open(v, gb("量程标定")), c.result) << c.x << "," << c.y;
    EXPECT_EQ(keys.overruns, 0) << c.x << "," << c.y;
    EXPECT_EQ(v, c.result ? 4.0f : 1.0f);
  }
}

TEST_F(WininpTest, RefusedNumberIsTypedAgain) {
  float v = 0.0f;
  // Seven characters fit the field; the bounds are ±1000000 inclusive.
  keys.type("1000001");
  keys.key(code::kEnter);
  keys.type("1000000");
  keys.key(code::kEnter);
  keys.key('Y');
  EXPECT_EQ(open(v, gb("量程标定")), 1);
  EXPECT_EQ(v, 1000000.0f);
  EXPECT_EQ(keys.overruns, 0);
}

TEST_F(WininpTest, KeypadWhileOpenCommandLabelsAfterAndScreenRestored) {
  const auto before = screen.pixels;
  bool keypad_seen = false;
  keys.on_read = [&](int) { keypad_seen = keypad_seen || menu_shows(1); };
  float v = 0.0f;
  keys.type("1");
  keys.key(code::kEnter);
  keys.key('n');
  EXPECT_EQ(open(v, gb("钻时间隔:m")), 0);
  EXPECT_TRUE(keypad_seen);
  EXPECT_TRUE(menu_shows(0));
  EXPECT_EQ(main_menu.menu.current, 4);
  // The window's area is back as it was; the menu was redrawn in its own
  // place with the same labels.
  EXPECT_TRUE(screen.pixels == before);
}

TEST_F(WininpTest, TitleBarOnlyWithATitle) {
  // Inside the title bar, right of any title text.
  const int bar_x = 8 * 30 + 8 * 14, bar_y = 200 + 6;
  int bar_colour_titled = -1, bar_colour_untitled = -1;
  float v = 0.0f;
  keys.on_read = [&](int) { bar_colour_titled = screen.at(bar_x, bar_y); };
  keys.key(code::kEnter);
  keys.key(code::kEsc);
  open(v, gb("量程标定"));
  keys.on_read = [&](int) { bar_colour_untitled = screen.at(bar_x, bar_y); };
  keys.key(code::kEnter);
  keys.key(code::kEsc);
  open(v, std::nullopt);
  EXPECT_EQ(bar_colour_titled, kit._TitleBk);
  EXPECT_EQ(bar_colour_untitled, kit._Background);
}

TEST_F(WininpTest, ButtonsAreDrawnWhileTheQuestionWaits) {
  const InputWindowLayout l = InputWindowLayout::of(30, 200, 20, true);
  const int face = (kit._BarColor >> 4) & 0xF;
  int yes_face = 0, no_face = 0;
  // The second read is the question's: the entry ended at the first.
  keys.on_read = [&](int n) {
    if (n != 1) return;
    yes_face = count(l.yes_x, l.button_y, l.yes_x + l.button_w - 1, l.button_y + 23, face);
    no_face = count(l.no_x, l.button_y, l.no_x + l.button_w - 1, l.button_y + 23, face);
  };
  float v = 0.0f;
  keys.key(code::kEnter);
  keys.key(code::kEsc);
  window.wininp(30, 200, 20, 80, gb("请输入口令"), &v, 6, 0);
  // Most of each button is its face; the rest is edge and label.
  EXPECT_GT(yes_face, l.button_w * 24 / 2);
  EXPECT_GT(no_face, l.button_w * 24 / 2);
}

}  // namespace
}  // namespace kvr::test
