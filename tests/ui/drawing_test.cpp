// SPDX-License-Identifier: MIT

// Fills, the patterned bar of the start-screen frame, panels, sunken edges,
// lines, clipping, the palette and saved screen blocks.
#include <gtest/gtest.h>

#include "support/kit_fixture.h"

namespace kvr::test {
namespace {

// Column and width count in text columns of 8 pixels, y and height in pixels: column 3 and width 2
// cover x 24 to 39. The second count, over the whole screen, shows that nothing else was painted.
TEST(KitDrawing, BlockFillsWholeTextColumns) {
  KitFixture f;
  f.kit._Block(3, 20, 2, 5, 9);
  EXPECT_EQ(f.count(24, 20, 39, 24, 9), 16 * 5);
  EXPECT_EQ(f.count(0, 0, 639, 479, 9), 16 * 5);
}

TEST(KitDrawing, StartScreenFrameDotsSitOnRowsAndColumnsZeroThreeFiveSeven) {
  KitFixture f;
  f.kit._Block(0, 0, 80, 480, 7);
  f.kit._Bar(8, 8, 624, 464, 15, 0x95950000);
  // In the pattern's high word the first byte selects rows and the second columns, highest bit
  // first. 0x95 is 10010101, which gives positions 0, 3, 5 and 7, and a dot needs both its row and
  // its column selected.
  auto lit = [](int v) { return v == 0 || v == 3 || v == 5 || v == 7; };
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      bool inside = x >= 8 && x < 632 && y >= 8 && y < 472;
      bool dot = inside && lit((x - 8) % 8) && lit((y - 8) % 8);
      ASSERT_EQ(f.screen.at(x, y), dot ? 15 : 7) << x << "," << y;
    }
}

// The origin is deliberately no multiple of 8. Cells counted from the bar's corner put dots at x 4
// and 12 and y 5 and 13; cells counted from the screen's corner would put them elsewhere.
TEST(KitDrawing, BarCellsStartAtTheBarsOwnOrigin) {
  KitFixture f;
  f.kit._Bar(3, 5, 10, 10, 2, 0x80400000);  // row 0 and column 1 of each cell
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      bool dot = x >= 3 && x < 13 && y >= 5 && y < 15 && (y - 5) % 8 == 0 && (x - 3) % 8 == 1;
      ASSERT_EQ(f.screen.at(x, y), dot ? 2 : 0) << x << "," << y;
    }
}

TEST(KitDrawing, SolidBarIgnoresTheLowWordAndClips) {
  KitFixture f;
  f.kit._Bar(630, 470, 50, 50, 4, 0xFFFF1234);
  // Of the 50 by 50 bar only 10 by 10 pixels lie on the screen.
  EXPECT_EQ(f.count(630, 470, 639, 479, 4), 100);
  f.kit._Bar(0, 0, 5, 5, 4, 0x00FF0000);  // no rows selected: nothing
  EXPECT_EQ(f.count(0, 0, 4, 4, 4), 0);
}

TEST(KitDrawing, BoxIsFilledWithTheBackgroundAndFramedInsideItsSize) {
  KitFixture f;
  f.kit._Block(0, 0, 80, 480, 3);
  f.kit._Background = 15;
  f.kit._BoxLineColor = 0;
  // Unlike _Block, _Box takes x and width in pixels. The frame counts as part of the size, so 198
  // * 250 inside and 900 for the frame add up to 200 * 252.
  f.kit._Box(408, 92, 200, 252);
  EXPECT_EQ(f.count(409, 93, 606, 342, 15), 198 * 250) << "the inside is all background";
  EXPECT_EQ(f.count(408, 92, 607, 343, 0), 2 * 200 + 2 * 250) << "a one-pixel frame line";
  EXPECT_EQ(f.count(0, 0, 639, 479, 3), 640 * 480 - 200 * 252) << "nothing outside the box";
}

TEST(KitDrawing, HoleIsDarkTopLeftAndLightBottomRight) {
  KitFixture f;
  f.kit._Block(0, 0, 10, 40, 7);
  f.kit._Hole(10, 10, 20, 12, 15, 8, 2);
  for (int t = 0; t < 2; ++t) {
    EXPECT_EQ(f.screen.at(15, 10 + t), 8);
    EXPECT_EQ(f.screen.at(10 + t, 15), 8);
    EXPECT_EQ(f.screen.at(15, 21 - t), 15);
    EXPECT_EQ(f.screen.at(29 - t, 15), 15);
  }
  EXPECT_EQ(f.screen.at(12, 12), 7) << "the inside is left alone";
  // The edges are two pixels thick and lie within the 20 by 12 area, leaving 16 by 8 untouched:
  // 240 - 128 = 112 edge pixels.
  EXPECT_EQ(f.count(10, 10, 29, 21, 8) + f.count(10, 10, 29, 21, 15), 20 * 12 - 16 * 8);
}

// A line has one pixel for each step along its longer direction, plus one: 96 to 340 gives 245,
// and equal end points give a single pixel.
TEST(KitDrawing, LinesIncludeBothEndPointsAndClip) {
  KitFixture f;
  struct Case {
    int x1, y1, x2, y2, pixels;
  } cases[] = {
      {448, 96, 448, 340, 245}, {408, 139, 608, 139, 201}, {0, 0, 9, 9, 10}, {9, 0, 0, 3, 10}, {5, 5, 5, 5, 1},
  };
  for (const Case& c : cases) {
    f.screen.pixels.fill(0);
    f.kit.draw_line(c.x1, c.y1, c.x2, c.y2, 12);
    EXPECT_EQ(f.count(0, 0, 639, 479, 12), c.pixels) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
    EXPECT_EQ(f.screen.at(c.x1, c.y1), 12);
    EXPECT_EQ(f.screen.at(c.x2, c.y2), 12);
  }
  f.screen.pixels.fill(0);
  f.kit.draw_line(-100, 240, 700, 240, 1);
  EXPECT_EQ(f.count(0, 240, 639, 240, 1), 640);
  // Only the right edge at x 2 and the bottom edge at y 2 reach the screen; the other two lie at
  // -5.
  f.kit.draw_rectangle(-5, -5, 2, 2, 1);
  EXPECT_EQ(f.screen.at(2, 0), 1);
  EXPECT_EQ(f.screen.at(0, 2), 1);
}

TEST(KitDrawing, PixelsAreClippedAndMarkTheScreenDirty) {
  KitFixture f;
  f.screen.dirty = false;
  f.kit._PutPixel(640, 0, 5);
  f.kit._PutPixel(-1, 0, 5);
  f.kit._PutPixel(0, 480, 5);
  EXPECT_EQ(f.count(0, 0, 639, 479, 5), 0);
  f.kit._PutPixel(639, 479, 5);
  EXPECT_EQ(f.kit._GetPixel(639, 479), 5);
  EXPECT_EQ(f.kit._GetPixel(-3, 7), 0);
  EXPECT_TRUE(f.screen.dirty);
}

// Index 16 is the border, so valid indices run from 0 to 16.
TEST(KitPalette, DefaultIsTheStandardSixteenColoursWithABlackBorder) {
  KitFixture f;
  struct Entry {
    int index;
    Rgb6 rgb;
  } expected[] = {{0, {0, 0, 0}},     {1, {0, 0, 42}},    {4, {42, 0, 0}},    {6, {42, 21, 0}},
                  {7, {42, 42, 42}},  {8, {21, 21, 21}},  {10, {21, 63, 21}}, {12, {63, 21, 21}},
                  {14, {63, 63, 21}}, {15, {63, 63, 63}}, {16, {0, 0, 0}}};
  for (const Entry& e : expected) {
    const Rgb6& c = f.screen.palette[static_cast<size_t>(e.index)];
    EXPECT_EQ(c.r, e.rgb.r) << e.index;
    EXPECT_EQ(c.g, e.rgb.g) << e.index;
    EXPECT_EQ(c.b, e.rgb.b) << e.index;
  }
  // Only the low six bits of a component are kept, so 70 is stored as 6.
  f.kit.set_color(16, 10, 70, 63);  // components are 6-bit
  EXPECT_EQ(f.screen.palette[16].g, 70 & 63);
  f.kit.set_color(17, 1, 1, 1);  // no such index: nothing happens
  f.kit.set_color(-1, 1, 1, 1);
}

TEST(KitDisplay, CloseAndOpenBlankTheScreen) {
  KitFixture f;
  f.kit.close_display();
  EXPECT_TRUE(f.screen.blanked);
  f.kit.open_display();
  EXPECT_FALSE(f.screen.blanked);
}

TEST(KitBlocks, PutblockRestoresExactlyWhatGetblockSaved) {
  KitFixture f;
  // Neighbouring pixels differ in this pattern, so a block put back one pixel off would not match.
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      f.screen.pixels[static_cast<size_t>(y) * 640 + x] = static_cast<uint8_t>((x * 7 + y * 3) & 15);
  auto before = f.screen.pixels;
  auto block = f.kit.getblock(10, 100, 20, 100);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->w, 160);
  EXPECT_EQ(block->h, 100);
  f.kit._Block(10, 100, 20, 100, 0);
  // The saved block is handed over by the move and must not be used afterwards.
  f.kit.putblock(10, 100, 20, 100, std::move(block));
  EXPECT_EQ(f.screen.pixels, before);
}

TEST(KitBlocks, BlocksReachingOffTheScreenAreSafe) {
  KitFixture f;
  f.kit._Block(0, 0, 80, 480, 6);
  // Column 75 is x 600, so only 40 by 10 pixels of the block are on the screen. Those 400 must
  // come back.
  auto block = f.kit.getblock(75, 470, 20, 40);
  f.kit._Block(0, 0, 80, 480, 1);
  f.kit.putblock(75, 470, 20, 40, std::move(block));
  EXPECT_EQ(f.count(600, 470, 639, 479, 6), 400);
  f.kit.putblock(0, 0, 10, 10, nullptr);  // nothing saved: nothing restored
  EXPECT_EQ(f.screen.at(0, 0), 1);
}

}  // namespace
}  // namespace kvr::test
