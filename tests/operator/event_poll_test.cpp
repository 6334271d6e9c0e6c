// SPDX-License-Identifier: MIT

// The event poll's timing: one return per tick, the midnight wrap, keys.
#include "operator/event_poll.h"

#include <gtest/gtest.h>

#include "operator/panel.h"
#include "platform/pc_keys.h"
#include "shared/state.h"
#include "support/kit_fixture.h"

namespace kvr {
namespace {

// Runs the event poll on a simulated clock and counts host passes to measure how long a geth call
// waited. A call ends with a key or mouse code, or with 0 once the tick number changes. Each test
// calls start_at before polling, so that the poll's remembered tick agrees with the clock.
struct EventPollTest : ::testing::Test {
  test::KitFixture fx;
  State st;
  Panel panel{st, fx.kit, fx.clock};
  EventPoll poll{st, fx.kit, fx.host, panel};
  int samples = 0;
  void SetUp() override {
    fx.kit.geth = [this] { return poll.geth(); };
    poll.sampler = [this] { ++samples; };
  }
  void start_at(int h, int m, int s, int hundredths) {
    fx.clock.set(date_time(2024, 3, 15, h, m, s, hundredths));
    // The tick number is the time of day in hundredths divided by DELAYTIME: 9:05:07.00 gives
    // 3270700 / 100 = 32707. A test that changes DELAYTIME must do so before calling start_at.
    poll.t3 = huntime(fx.clock.now().time) / st.DELAYTIME;
    poll.t2 = static_cast<uint8_t>(fx.clock.now().time.second);
  }
};

TEST_F(EventPollTest, IdleReturnsZeroOncePerSecondAtTheBoundary) {
  start_at(9, 5, 7, 0);
  long before = fx.host.passes();
  EXPECT_EQ(poll.geth(), 0);
  // One pass per hundredth: the tick changes when 9:05:08.00 is reached.
  EXPECT_EQ(fx.host.passes() - before, 100);
  EXPECT_EQ(fx.clock.now().time.second, 8);
  EXPECT_EQ(fx.clock.now().time.hundredths, 0);
  EXPECT_EQ(samples, 100);
}

TEST_F(EventPollTest, MidnightCountsAsATick) {
  start_at(23, 59, 59, 50);
  // The tick falls from 86399 to 0 here, so the poll has to react to a changed tick, not just a
  // larger one.
  EXPECT_EQ(poll.geth(), 0);
  DateTime now = fx.clock.now();
  EXPECT_EQ(huntime(now.time), 0);
  EXPECT_EQ(now.date.day, 16);
}

TEST_F(EventPollTest, TenthTickWhileDelaytimeIsTen) {
  st.DELAYTIME = 10;
  start_at(9, 5, 7, 0);
  long before = fx.host.passes();
  EXPECT_EQ(poll.geth(), 0);
  EXPECT_EQ(fx.host.passes() - before, 10);
}

TEST_F(EventPollTest, KeyIsReturnedAtOnce) {
  start_at(9, 5, 7, 0);
  fx.input.push_key(*pc_key_for_name("LShift+Up"));
  EXPECT_EQ(poll.geth(), 584);
  EXPECT_EQ(fx.input.keys.size(), 0u);
}

TEST_F(EventPollTest, HeldLeftButtonOutsideTheMenuReturnsEveryPass) {
  start_at(9, 5, 7, 0);
  fx.kit.light_mouse();
  fx.input.mouse_x = 200;
  fx.input.mouse_y = 200;
  // Nothing releases the button, so the second call finds it still down and returns after a single
  // pass.
  fx.input.buttons = kMouseLeft;
  long before = fx.host.passes();
  EXPECT_EQ(poll.geth(), 401);
  EXPECT_EQ(poll.geth(), 401);
  EXPECT_EQ(fx.host.passes() - before, 2);
}

TEST_F(EventPollTest, LeftShiftUpScrollsTheCurveAndRedrawsIt) {
  start_at(9, 5, 7, 0);
  st.YYY[yyy::kHoleDepth] = 100.0f;  // range 758
  st.Newpos = 10;
  // Equal positions mean no redraw is pending, so the one counted below comes from the key.
  st.lstNewpos = 10;
  int redraws = 0;
  poll.curve_redraw = [&] { ++redraws; };
  fx.input.push_key(*pc_key_for_name("LShift+Up"));
  EXPECT_EQ(poll.geth(), 584);
  EXPECT_EQ(st.Newpos, 9);
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(st.lstNewpos, 9);
}

TEST_F(EventPollTest, TriggersTakeTheirKeyOrTheirMouseCodeInsideTheirRectangle) {
  start_at(9, 5, 7, 0);
  // This trigger answers only to mouse code 401 inside its rectangle, edges included; the next one
  // only to the key x. The handler's result replaces the code geth returns, hence 401 + 1000 =
  // 1401.
  fx.kit._Trigger[0] = ui::Trigger{0, 401, 100, 100, 199, 149, [](uint16_t c) -> uint16_t { return c + 1000; }};
  fx.kit._Trigger[1] = ui::Trigger{'x', 0, 0, 0, 0, 0, [](uint16_t) -> uint16_t { return 7; }};
  fx.kit._TriggerCount = 2;
  fx.input.push_key(*pc_key_for_name("x"));
  EXPECT_EQ(poll.geth(), 7);
  // No trigger matches y, so its code passes through unchanged.
  fx.input.push_key(*pc_key_for_name("y"));
  EXPECT_EQ(poll.geth(), 'y');

  fx.kit.light_mouse();
  fx.input.buttons = kMouseLeft;
  fx.input.mouse_x = 199;  // on the rectangle's edge
  fx.input.mouse_y = 149;
  EXPECT_EQ(poll.geth(), 1401);
  fx.input.mouse_x = 200;  // just outside
  EXPECT_EQ(poll.geth(), 401);
}

TEST_F(EventPollTest, PerPassHookRunsOnEveryPass) {
  start_at(9, 5, 7, 0);
  int calls = 0;
  fx.kit._GethParameter = &calls;
  fx.kit._GethFunction = [](void* p) { ++*static_cast<int*>(p); };
  poll.geth();
  EXPECT_EQ(calls, 100);
}

}  // namespace
}  // namespace kvr
