// SPDX-License-Identifier: MIT

// Scroll boxes: the Left-Shift keys, mouse clicks on arrows, track and
// thumb, clamping to 0..range and drawing only when the thumb moves.
#include <gtest/gtest.h>

#include "support/kit_fixture.h"

namespace kvr::test {
namespace {

// The curve window's depth bar: 608,92, 268 long, a page of 242.
constexpr int kX = 608, kY = 92, kLen = 268;

struct Bar {
  KitFixture f;
  uint16_t pos = 0;
  int16_t oldpos = -1;
  void v(uint16_t key, int range, int page = 10) { f.kit.scroll_v_box(kX, kY, kLen, page, key, range, pos, oldpos); }
  void h(uint16_t key, int range = 5) { f.kit.scroll_h_box(408, 344, 200, 1, key, range, pos, oldpos); }
  void click_v(int along, uint16_t code = 401) {
    f.kit._MouseCol = kX + 8;
    f.kit._MouseRow = kY + along;
    v(code, 100);
  }
};

TEST(ScrollBox, VerticalKeys) {
  struct Case {
    uint16_t key;
    int start, range, page, result;
  } cases[] = {
      {584, 50, 100, 10, 49},
      {592, 50, 100, 10, 51},
      {585, 50, 100, 10, 40},
      {593, 50, 100, 10, 60},
      {583, 50, 100, 10, 0},
      {591, 50, 100, 10, 100},
      {0, 50, 100, 10, 50},
      {328, 50, 100, 10, 50},
      {456, 50, 100, 10, 50},  // Right Shift + Up does not scroll
      {587, 50, 100, 10, 50},  // the horizontal keys are not the vertical box's
      // Held to 0..range.
      {584, 0, 100, 10, 0},
      {592, 100, 100, 10, 100},
      {593, 95, 100, 10, 100},
      {585, 3, 100, 10, 0},
      {585, 0, 100, 242, 0},
      {0, 200, 100, 10, 100},
      {592, 0, 0, 10, 0},
      {591, 7, -5, 10, 0},
  };
  for (const Case& c : cases) {
    Bar b;
    b.pos = static_cast<uint16_t>(c.start);
    b.v(c.key, c.range, c.page);
    EXPECT_EQ(b.pos, c.result) << "key " << c.key << " from " << c.start;
  }
}

TEST(ScrollBox, HorizontalKeys) {
  struct Case {
    uint16_t key;
    int start, result;
  } cases[] = {{587, 2, 1}, {589, 2, 3}, {587, 0, 0}, {589, 5, 5}, {584, 2, 2}, {592, 2, 2}, {583, 2, 2}, {591, 2, 2}};
  for (const Case& c : cases) {
    Bar b;
    b.pos = static_cast<uint16_t>(c.start);
    b.h(c.key);
    EXPECT_EQ(b.pos, c.result) << "key " << c.key << " from " << c.start;
  }
}

TEST(ScrollBox, FirstCallDrawsTheWholeBarAndLaterOnesOnlyAMovedThumb) {
  Bar b;
  b.f.kit._Block(0, 0, 80, 480, 5);
  b.v(0, 100);
  EXPECT_EQ(b.f.count(kX, kY, kX + 15, kY + kLen - 1, 5), 0) << "the whole bar is drawn";
  EXPECT_EQ(b.f.count(kX - 1, kY, kX - 1, kY + kLen - 1, 5), kLen) << "nothing beside it";
  EXPECT_EQ(b.f.count(kX, kY + kLen, kX + 15, kY + kLen, 5), 16) << "nothing below it";
  EXPECT_EQ(b.oldpos, 0);

  b.f.screen.dirty = false;
  b.v(0, 100);
  EXPECT_FALSE(b.f.screen.dirty) << "no move, no drawing";
  auto still = b.f.screen.pixels;
  b.v(591, 100);
  EXPECT_TRUE(b.f.screen.dirty);
  EXPECT_EQ(b.oldpos, kLen - 48) << "at the end of its travel";
  EXPECT_NE(b.f.screen.pixels, still);
  b.f.screen.dirty = false;
  b.v(0, 200);  // a longer range moves the thumb although pos stays
  EXPECT_EQ(b.pos, 100);
  EXPECT_TRUE(b.f.screen.dirty);
  EXPECT_EQ(b.oldpos, (kLen - 48) / 2);
}

TEST(ScrollBox, TheThumbsPlaceFollowsPos) {
  Bar a, c;
  a.pos = 0;
  a.v(0, 100);
  c.pos = 100;
  c.v(0, 100);
  // The thumb is the only part that differs between the two pictures.
  int differ = 0;
  for (int y = kY; y < kY + kLen; ++y)
    for (int x = kX; x < kX + 16; ++x) differ += a.f.screen.at(x, y) != c.f.screen.at(x, y);
  EXPECT_GT(differ, 2 * 16 * 8);
  for (int y = kY; y < kY + 16; ++y)
    for (int x = kX; x < kX + 16; ++x) ASSERT_EQ(a.f.screen.at(x, y), c.f.screen.at(x, y)) << "the arrows are alike";
}

TEST(ScrollBox, MouseOnArrowsAndTrack) {
  struct Case {
    int along;
    int result;
  } cases[] = {
      {2, 49},         // upper arrow
      {kLen - 3, 51},  // lower arrow
      {20, 40},        // track above the thumb (at 16 + 110)
      {250, 60},       // track below it
  };
  for (const Case& c : cases) {
    Bar b;
    b.pos = 50;
    b.v(0, 100);
    b.click_v(c.along);
    EXPECT_EQ(b.pos, c.result) << "press at " << c.along;
  }
  Bar b;
  b.pos = 50;
  b.f.kit._MouseCol = kX + 16;  // just right of the bar
  b.f.kit._MouseRow = kY + 2;
  b.v(401, 100);
  EXPECT_EQ(b.pos, 50);
  b.click_v(2, 402);
  EXPECT_EQ(b.pos, 50) << "only the left button scrolls";
}

TEST(ScrollBox, ThumbFollowsThePointerUntilRelease) {
  Bar b;
  b.pos = 0;
  b.v(0, 100);
  b.f.input.buttons = kMouseLeft;
  b.f.input.mouse_x = kX + 8;
  b.f.input.mouse_y = kY + 16 + 4;
  int passes = 0;
  std::vector<uint16_t> seen;
  b.f.host.add_pass_hook([&] {
    ++passes;
    b.f.input.mouse_y += 40;  // dragged down, far past the end
    if (passes == 8) b.f.input.buttons = 0;
  });
  b.f.kit._MouseCol = kX + 8;
  b.f.kit._MouseRow = kY + 16 + 4;  // on the thumb, 4 pixels into it
  b.v(401, 100);
  EXPECT_EQ(passes, 8);
  EXPECT_EQ(b.pos, 100);
  EXPECT_EQ(b.oldpos, kLen - 48);
}

TEST(ScrollBox, DraggingHalfWayGivesHalfTheRange) {
  Bar b;
  b.pos = 0;
  b.v(0, 100);
  b.f.input.buttons = kMouseLeft;
  b.f.host.add_pass_hook([&] {
    b.f.input.mouse_x = kX + 8;
    b.f.input.mouse_y = kY + 16 + (kLen - 48) / 2;  // thumb's top half-way along its travel
    b.f.input.buttons = 0;
  });
  b.f.kit._MouseCol = kX + 8;
  b.f.kit._MouseRow = kY + 16;
  b.v(401, 100);
  EXPECT_EQ(b.pos, 50);
}

TEST(ScrollBox, HorizontalMouse) {
  Bar b;
  b.pos = 2;
  b.h(0);
  b.f.kit._MouseCol = 408 + 3;
  b.f.kit._MouseRow = 344 + 8;
  b.h(401);
  EXPECT_EQ(b.pos, 1);
  b.f.kit._MouseCol = 408 + 197;
  b.h(401);
  EXPECT_EQ(b.pos, 2);
  b.f.kit._MouseCol = 408 + 180;  // track right of the thumb: a page of 1
  b.h(401);
  EXPECT_EQ(b.pos, 3);
}

}  // namespace
}  // namespace kvr::test
