// SPDX-License-Identifier: MIT

// The button menu contract the instrument relies on: drawing on first use,
// quit, press and arrow keys, button codes, clicks (and the hand-back of a
// clicked key), locked buttons and handlers.
#include <gtest/gtest.h>

#include <array>

#include "shared/gb2312.h"
#include "support/kit_fixture.h"

namespace kvr::test {
namespace {

constexpr uint16_t kKeys[14] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '.', '-', 8, 13};

// The main menu as the instrument builds it: 14 buttons in two rows at
// column 3, line 370, the fifth one current.
struct MenuRig {
  KitFixture f;
  std::array<ui::ButtonType, 14> buttons{};
  ui::ButtonMenu menu;

  MenuRig() {
    menu.col = 3;
    menu.line = 370;
    menu.width = 592;
    menu.high = 100;
    menu.arrow_ctrl = 1;
    menu.quit_key1 = 27;
    menu.quit_key2 = 657;
    menu.press_key1 = 13;
    menu.press_key2 = 32;
    menu.forward1 = 336;
    menu.forward2 = 333;
    menu.backward1 = 328;
    menu.backward2 = 331;
    menu.buttons = buttons.data();
    menu.button_count = 14;
    menu.current = 4;
    for (int j = 0; j < 14; ++j) {
      ui::ButtonType& b = buttons[static_cast<size_t>(j)];
      b.x = static_cast<int16_t>((j % 7) * 592 / 7);
      b.y = static_cast<int16_t>((j / 7) * 40);
      b.w = 84;
      b.h = 34;
      b.butncolor = 0x8F70;
      b.pushcolor = 0x8C4F;
      b.name = gb("按钮");
      b.key = b.pressed = kKeys[j];
      b.high = 2;
    }
  }
  // Screen position of a point inside button j.
  int bx(int j) const { return 24 + buttons[static_cast<size_t>(j)].x; }
  int by(int j) const { return 370 + buttons[static_cast<size_t>(j)].y; }
  // The face colour of button j (a pixel inside the frame and the edge).
  int face(int j) const { return f.screen.at(bx(j) + 5, by(j) + 5); }
  uint16_t call(uint16_t key) { return f.kit.button_menu(menu, key); }
  uint16_t click(int j) {
    f.kit._MouseCol = bx(j) + 40;
    f.kit._MouseRow = by(j) + 17;
    return call(401);
  }
};

TEST(ButtonMenu, FirstCallDrawsEveryButtonWithTheCurrentOneHighlighted) {
  MenuRig r;
  EXPECT_EQ(r.call(0), 0);
  EXPECT_EQ(r.menu.pop_up, 1);
  for (int j = 0; j < 14; ++j) EXPECT_EQ(r.face(j), j == 4 ? 4 : 7) << j;
  // Frame line, light edge top/left, dark edge bottom/right, label in black.
  EXPECT_EQ(r.f.screen.at(r.bx(0), r.by(0)), 0);
  EXPECT_EQ(r.f.screen.at(r.bx(0) + 1, r.by(0) + 10), 15);
  EXPECT_EQ(r.f.screen.at(r.bx(0) + 82, r.by(0) + 10), 8);
  EXPECT_GT(r.f.count(r.bx(0) + 3, r.by(0) + 3, r.bx(0) + 80, r.by(0) + 30, 0), 30);
  EXPECT_EQ(r.f.screen.at(23, 380), 0) << "nothing left of the menu";
}

TEST(ButtonMenu, KeysAreTurnedIntoCommandsByTheContract) {
  struct Case {
    uint16_t key;
    uint16_t result;
    int current_after;
    int pop_up_after;
  } cases[] = {
      {0, 0, 4, 1},                        // a tick
      {13, '4', 4, 1},                     // Enter chooses the current button
      {32, '4', 4, 1},                     // so does Space
      {'2', '2', 4, 1},                    // a button's own code chooses it; current stays
      {8, 8, 4, 1},                        // Backspace is button 12's code
      {336, 0, 5, 1},                      // Down and Right move the highlight on
      {333, 0, 5, 1},   {328, 0, 3, 1},    // Up and Left move it back
      {331, 0, 3, 1},   {27, 27, 4, 0},    // Esc and the quit keys close the menu
      {657, 657, 4, 0}, {'x', 'x', 4, 1},  // anything else comes back unchanged
      {402, 402, 4, 1}, {584, 584, 4, 1},
  };
  for (const Case& c : cases) {
    MenuRig r;
    r.call(0);
    EXPECT_EQ(r.call(c.key), c.result) << "key " << c.key;
    EXPECT_EQ(r.menu.current, c.current_after) << "key " << c.key;
    EXPECT_EQ(r.menu.pop_up, c.pop_up_after) << "key " << c.key;
  }
}

TEST(ButtonMenu, TheHighlightWrapsAndIsRedrawn) {
  MenuRig r;
  r.menu.current = 13;
  r.call(0);
  EXPECT_EQ(r.call(336), 0);
  EXPECT_EQ(r.menu.current, 0);
  EXPECT_EQ(r.face(0), 4);
  EXPECT_EQ(r.face(13), 7);
  EXPECT_EQ(r.call(328), 0);
  EXPECT_EQ(r.menu.current, 13);
  EXPECT_EQ(r.face(13), 4);
  EXPECT_EQ(r.face(0), 7);
}

TEST(ButtonMenu, AClosedMenuIsDrawnAgainOnTheNextCall) {
  MenuRig r;
  r.call(0);
  r.call(27);
  r.f.kit._Block(0, 360, 80, 100, 2);
  EXPECT_EQ(r.call('5'), '5');
  EXPECT_EQ(r.menu.pop_up, 1);
  EXPECT_EQ(r.face(4), 4);
}

TEST(ButtonMenu, AClickChoosesTheButtonUnderThePointerAfterRelease) {
  MenuRig r;
  r.call(0);
  r.f.input.buttons = kMouseLeft;
  int passes = 0, face_while_held = -1;
  r.f.host.add_pass_hook([&] {
    if (++passes == 3) r.f.input.buttons = 0;
    face_while_held = r.face(9);
  });
  EXPECT_EQ(r.click(9), '9');
  EXPECT_EQ(passes, 3) << "waits for the release through the host";
  EXPECT_EQ(face_while_held, 4) << "drawn pushed while held";
  EXPECT_EQ(r.face(9), 7) << "drawn normal again";
  EXPECT_EQ(r.menu.current, 4) << "a chosen button does not move the highlight";
}

TEST(ButtonMenu, ClicksOutsideEveryButtonComeBackAs401) {
  MenuRig r;
  r.call(0);
  r.f.kit._MouseCol = 24 + 85;  // in the gap between the two rows
  r.f.kit._MouseRow = 370 + 36;
  EXPECT_EQ(r.call(401), 401);
  r.f.kit._MouseCol = 620;
  r.f.kit._MouseRow = 380;
  EXPECT_EQ(r.call(401), 401);
}

TEST(ButtonMenu, AClickedKeyHandedBackIsReturnedAsItIs) {
  // The event poll clicks through button_menu(menu, 401) and the main loop
  // then calls button_menu(menu, that key): a click on button 13 must stay
  // 13 even though 13 is also Enter, which would choose the current button.
  MenuRig r;
  r.call(0);
  ASSERT_EQ(r.click(13), 13);
  EXPECT_EQ(r.call(13), 13);
  // The memory lasts one call: Enter now chooses the current button again.
  EXPECT_EQ(r.call(13), '4');
}

TEST(ButtonMenu, AnyOtherKeyAfterAClickClearsTheMemory) {
  MenuRig r;
  r.call(0);
  ASSERT_EQ(r.click(13), 13);
  EXPECT_EQ(r.call(0), 0);
  EXPECT_EQ(r.call(13), '4');

  ASSERT_EQ(r.click(12), 8);
  EXPECT_EQ(r.call(27), 27) << "Esc still closes the menu";
  EXPECT_EQ(r.menu.pop_up, 0);
}

TEST(ButtonMenu, LockedButtonsAreNeverChosen) {
  MenuRig r;
  // A locked button whose key differs from its code shows that it is not chosen.
  r.buttons[2].key = 1002;
  r.buttons[2].pressed = 'a';
  r.buttons[2].lock = 1;
  r.buttons[5].lock = 1;
  r.call(0);
  EXPECT_EQ(r.call('a'), 'a') << "its code comes back unchanged";
  EXPECT_EQ(r.click(2), 401) << "a click on it is an ordinary click";
  EXPECT_EQ(r.call(336), 0);
  EXPECT_EQ(r.menu.current, 6) << "the highlight passes over a locked button";
  r.menu.current = 5;
  EXPECT_EQ(r.call(13), 0) << "Enter on a locked current button chooses nothing";
}

TEST(ButtonMenu, AHandlersResultReplacesTheKey) {
  MenuRig r;
  int calls = 0;
  r.buttons[4].fun = [&]() -> uint16_t {
    ++calls;
    return 777;
  };
  r.call(0);
  EXPECT_EQ(r.call(13), 777);
  EXPECT_EQ(r.call('4'), 777);
  EXPECT_EQ(r.click(4), 777);
  EXPECT_EQ(r.call(777), 777);
  EXPECT_EQ(calls, 3);
}

TEST(ButtonMenu, ASavedImageIsRestoredWhenTheMenuCloses) {
  MenuRig r;
  r.menu.saveimage = 1;
  r.f.kit._Block(0, 360, 80, 110, 6);
  auto before = r.f.screen.pixels;
  r.call(0);
  EXPECT_NE(r.f.screen.pixels, before);
  r.call(657);
  EXPECT_EQ(r.f.screen.pixels, before);
}

TEST(ButtonMenu, DrawButtonPushedInvertsTheEdges) {
  KitFixture f;
  ui::ButtonType b;
  b.x = 10;
  b.y = 20;
  b.w = 48;
  b.h = 24;
  b.butncolor = 0x8F70;
  b.pushcolor = 0x8C4F;
  b.high = 1;
  b.name = "Y";
  f.kit._DrawButton(b, 100, 100, false);
  EXPECT_EQ(f.screen.at(111, 125), 15);  // light edge on the left
  EXPECT_EQ(f.screen.at(156, 125), 8);   // dark edge on the right
  EXPECT_EQ(f.screen.at(115, 125), 7);   // face
  f.kit._DrawButton(b, 100, 100, true);
  EXPECT_EQ(f.screen.at(111, 125), 8);  // pushed: the push colour's edges, swapped
  EXPECT_EQ(f.screen.at(156, 125), 12);
  EXPECT_EQ(f.screen.at(115, 125), 4);
  EXPECT_EQ(f.screen.at(110, 120), 0);  // frame line
}

TEST(ButtonMenu, LabelsAreMagnifiedByFonttimes) {
  KitFixture f;
  ui::ButtonType b;
  b.w = 80;
  b.h = 60;
  b.butncolor = 0x0010;  // text 0 on face 1, no edges
  b.fonttimes = 0x0302;  // 3 high, 2 wide
  b.name = "W";
  f.kit._DrawButton(b, 0, 0, false);
  int text = f.count(0, 0, 79, 59, 0);
  f.screen.pixels.fill(0);
  b.fonttimes = 0x0101;
  f.kit._DrawButton(b, 0, 0, false);
  EXPECT_EQ(text, 6 * f.count(0, 0, 79, 59, 0));
}

}  // namespace
}  // namespace kvr::test
