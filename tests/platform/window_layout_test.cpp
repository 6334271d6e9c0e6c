// SPDX-License-Identifier: MIT

// Where the picture goes in a window of any size, and how big the window
// opens on a desktop of any size.
#include <gtest/gtest.h>

#include "platform/sdl_display.h"

namespace kvr {
namespace {

TEST(PictureRect, WholeFactorsWhereTheyFitScaledDownOtherwiseAlwaysFourByThree) {
  struct Case {
    int window_w, window_h;
    PictureRect want;
  } cases[] = {
      {652, 492, {6, 6, 640, 480, true}},          // the window as it opens at scale 1
      {1292, 972, {6, 6, 1280, 960, true}},        // at scale 2
      {1400, 1000, {60, 20, 1280, 960, true}},     // a little larger: centred, still 2
      {2000, 600, {680, 60, 640, 480, true}},      // wide and low: the height decides
      {1920, 1080, {320, 60, 1280, 960, true}},    // a full HD screen
      {3840, 2160, {640, 120, 2560, 1920, true}},  // 4K: scale 4
      {640, 480, {8, 6, 624, 468, false}},         // smaller than the picture plus border
      {320, 240, {8, 6, 304, 228, false}},
      {10, 10, {4, 4, 1, 1, false}},  // absurdly small: something, never nothing
  };
  for (const Case& c : cases) {
    const PictureRect r = picture_rect(c.window_w, c.window_h);
    EXPECT_EQ(r.x, c.want.x) << c.window_w << "x" << c.window_h;
    EXPECT_EQ(r.y, c.want.y) << c.window_w << "x" << c.window_h;
    EXPECT_EQ(r.w, c.want.w) << c.window_w << "x" << c.window_h;
    EXPECT_EQ(r.h, c.want.h) << c.window_w << "x" << c.window_h;
    EXPECT_EQ(r.whole, c.want.whole) << c.window_w << "x" << c.window_h;
    if (r.w > 1) {
      EXPECT_EQ(r.w * 3, r.h * 4) << "4:3 in " << c.window_w << "x" << c.window_h;
    }
    EXPECT_LE(r.x + r.w, c.window_w);
    EXPECT_LE(r.y + r.h, c.window_h);
  }
}

TEST(InitialWindowSize, FitsOnEveryDesktop) {
  struct Case {
    int desktop_w, desktop_h;
    const char* scale;
    int w, h;
  } cases[] = {
      {1920, 1080, nullptr, 1292, 972}, {800, 600, nullptr, 652, 492}, {640, 480, nullptr, 576, 432},
      {600, 400, nullptr, 480, 360},    {640, 480, "1", 652, 492},     {1920, 1080, "3", 1932, 1452},
  };
  for (const Case& c : cases) {
    const WindowSize s = initial_window_size(c.desktop_w, c.desktop_h, c.scale);
    EXPECT_EQ(s.w, c.w) << c.desktop_w << "x" << c.desktop_h;
    EXPECT_EQ(s.h, c.h) << c.desktop_w << "x" << c.desktop_h;
    if (!c.scale) {
      EXPECT_LE(s.w, c.desktop_w * 9 / 10 + 12) << "within the desktop";
      EXPECT_LE(s.h, c.desktop_h);
    }
  }
}

}  // namespace
}  // namespace kvr
