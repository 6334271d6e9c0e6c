// SPDX-License-Identifier: MIT

// Screenshots: 8-bit indexed PNGs whose palette is the current one.
#include "ui/screenshot.h"

#include <gtest/gtest.h>

#include "support/kit_fixture.h"
#include "support/png_reader.h"

namespace kvr::test {
namespace {

TEST(Screenshot, RoundTripKeepsEveryIndexAndThePalette) {
  KitFixture f;
  // Cells of 8 by 16 pixels step diagonally through the colours, so all 16 indexes occur and a
  // shifted or swapped row or column would show. The pixel at 16,32 gets (2 + 2) % 16 = 4.
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) f.kit._PutPixel(x, y, (x / 8 + y / 16) % 16);
  f.kit.set_color(3, 1, 2, 3);
  f.kit.set_color(16, 63, 0, 0);  // the border is not part of the picture
  f.kit.light_mouse();
  std::string path = ::testing::TempDir() + "kit_shot.png", error;
  ASSERT_TRUE(ui::write_indexed_png(f.screen, path, error)) << error;

  IndexedPng png;
  ASSERT_TRUE(read_indexed_png(path, png, error)) << error;
  EXPECT_EQ(png.width, 640);
  EXPECT_EQ(png.height, 480);
  // Colour type 3 is PNG's palette type: with a bit depth of 8 each pixel is one byte holding an
  // index, which lets the pixels be compared directly with the screen's.
  EXPECT_EQ(png.colour_type, 3);
  EXPECT_EQ(png.bit_depth, 8);
  ASSERT_EQ(png.palette.size(), 16u);
  for (size_t i = 0; i < 16; ++i) {
    const Rgb6& c = f.screen.palette[i];
    EXPECT_EQ(png.palette[i], (std::array<uint8_t, 3>{expand6(c.r), expand6(c.g), expand6(c.b)})) << i;
  }
  // The loop above builds its expected values with expand6 itself, so a mistake there would go
  // unseen. These fixed triples check the result independently.
  EXPECT_EQ(png.palette[3], (std::array<uint8_t, 3>{4, 8, 12}));
  EXPECT_EQ(png.palette[15], (std::array<uint8_t, 3>{255, 255, 255}));
  EXPECT_EQ(png.palette[7], (std::array<uint8_t, 3>{170, 170, 170}));
  EXPECT_EQ(png.pixels, std::vector<uint8_t>(f.screen.pixels.begin(), f.screen.pixels.end()));
}

TEST(Screenshot, ExpandsSixBitComponents) {
  EXPECT_EQ(expand6(0), 0);
  // Shifting left by two alone would give 84, 168 and 252 for 21, 42 and 63, and full brightness
  // would never reach 255.
  EXPECT_EQ(expand6(21), 85);
  EXPECT_EQ(expand6(42), 170);
  EXPECT_EQ(expand6(63), 255);
}

TEST(Screenshot, AFileThatCannotBeWrittenIsReported) {
  KitFixture f;
  std::string error;
  // The missing directory makes opening the file fail. The writer must then return false and leave
  // a message in error.
  EXPECT_FALSE(ui::write_indexed_png(f.screen, ::testing::TempDir() + "no/such/dir/shot.png", error));
  EXPECT_FALSE(error.empty());
}

TEST(PngReader, RefusesFilesThatAreNotIndexedPngs) {
  std::string path = ::testing::TempDir() + "not_a_png.png", error;
  FILE* out = std::fopen(path.c_str(), "wb");
  std::fputs("hello, this is not a picture", out);
  // Closing the file flushes the buffered text, so the reader meets the whole content and refuses
  // it for lacking the PNG signature, not for being empty.
  std::fclose(out);
  IndexedPng png;
  EXPECT_FALSE(read_indexed_png(path, png, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace kvr::test
