// SPDX-License-Identifier: MIT

// The pointer's visibility counter, the mouse code and the waits and
// key helpers that go with it.
#include <gtest/gtest.h>

#include "support/kit_fixture.h"

namespace kvr::test {
namespace {

TEST(Mouse, ThePointerStartsHiddenUntilShown) {
  KitFixture f;
  EXPECT_FALSE(f.kit.mouse_shown());
  EXPECT_FALSE(f.screen.pointer_visible);
  // The left button is held from here on, so the 0 before light_mouse comes from the hidden
  // pointer alone. One show is enough to turn the same button state into 401.
  f.input.buttons = kMouseLeft;
  EXPECT_EQ(f.kit.get_mouse_status(), 0);
  f.kit.light_mouse();
  EXPECT_TRUE(f.screen.pointer_visible);
  EXPECT_EQ(f.kit.get_mouse_status(), 401);
}

TEST(Mouse, MouseCodeIsFourHundredPlusTheButtonsWhileShown) {
  KitFixture f;
  f.kit.light_mouse();
  struct Case {
    uint8_t buttons;
    uint16_t code;
  } cases[] = {{0, 0}, {kMouseLeft, 401}, {kMouseRight, 402}, {kMouseLeft | kMouseRight, 403}, {kMouseMiddle, 404}};
  // The button bits are added to 400, so left and right together give 400 + 1 + 2 = 403. With no
  // button down the code is plain 0, not 400.
  for (const Case& c : cases) {
    f.input.buttons = c.buttons;
    EXPECT_EQ(f.kit.get_mouse_status(), c.code) << int{c.buttons};
  }
}

TEST(Mouse, StatusTakesThePointerPosition) {
  KitFixture f;
  f.input.mouse_x = 123;
  f.input.mouse_y = 456;
  // Called for its side effect, so the returned code is dropped. The pointer has not been shown
  // here, which means the position must be taken over even while it is hidden.
  f.kit.get_mouse_status();
  EXPECT_EQ(f.kit._MouseCol, 123);
  EXPECT_EQ(f.kit._MouseRow, 456);
}

TEST(Mouse, HidingNestsAndAHiddenPointerGivesNoCode) {
  KitFixture f;
  f.kit.light_mouse();
  f.input.buttons = kMouseLeft;
  // One show followed by two hides leaves the pointer one show short of the hidden state it
  // started in. The first light_mouse below only makes up that shortfall, and the second brings
  // the pointer back.
  f.kit.delight_mouse();
  f.kit.delight_mouse();
  EXPECT_FALSE(f.screen.pointer_visible);
  EXPECT_EQ(f.kit.get_mouse_status(), 0);
  f.kit.light_mouse();
  EXPECT_FALSE(f.kit.mouse_shown()) << "hidden twice needs showing twice";
  f.kit.light_mouse();
  EXPECT_TRUE(f.kit.mouse_shown());
  EXPECT_TRUE(f.screen.pointer_visible);
  EXPECT_EQ(f.kit.get_mouse_status(), 401);
  f.kit.light_mouse();  // one show too many does not bank a hide
  f.kit.delight_mouse();
  EXPECT_FALSE(f.screen.pointer_visible);
}

TEST(Mouse, TillMousePopWaitsThroughHostPasses) {
  KitFixture f;
  f.input.buttons = kMouseLeft | kMouseRight;
  int passes = 0;
  f.host.add_pass_hook([&] {
    // Letting go of the left button alone must not end the wait, although 401 names that button.
    // The right one stays down until pass 5, so a wait that watched only the left button would
    // stop at 2.
    if (++passes == 2) f.input.buttons = kMouseRight;
    if (passes == 5) f.input.buttons = 0;
  });
  f.kit.till_mouse_pop(401);
  EXPECT_EQ(passes, 5) << "every button has to be let go";
  f.kit.till_mouse_pop(401);
  EXPECT_EQ(passes, 5) << "nothing held: no wait";
}

TEST(Keys, UngethQueuesCodesInOrder) {
  KitFixture f;
  f.kit.ungeth(361);
  f.kit.ungeth(13);
  ASSERT_EQ(f.input.pushed_codes.size(), 2u);
  EXPECT_EQ(f.input.pushed_codes[0], 361);
  EXPECT_EQ(f.input.pushed_codes[1], 13);
  EXPECT_TRUE(f.input.key_waiting());
}

}  // namespace
}  // namespace kvr::test
