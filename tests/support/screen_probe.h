// SPDX-License-Identifier: MIT

// Looking at what the instrument drew, for the scripted runs: screenshots
// read back, areas counted and compared, and where the menu's buttons are.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/png_reader.h"

namespace kvr::test {

// The screenshot at `file`; a test failure (and an empty image) when it
// cannot be read.
inline IndexedPng read_png(const std::filesystem::path& file) {
  IndexedPng img;
  std::string error;
  EXPECT_TRUE(read_indexed_png(file.string(), img, error)) << file << ": " << error;
  return img;
}

// Pixels of colour c in the rectangle x0..x1, y0..y1 (inclusive).
inline int count(const IndexedPng& img, int x0, int y0, int x1, int y1, int c) {
  if (img.pixels.empty()) return 0;
  int n = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) n += img.at(x, y) == c;
  return n;
}

// The rectangle x0..x1, y0..y1 (inclusive) is the same in both images.
inline bool same_area(const IndexedPng& a, const IndexedPng& b, int x0, int y0, int x1, int y1) {
  if (a.pixels.empty() || b.pixels.empty()) return false;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (a.at(x, y) != b.at(x, y)) return false;
  return true;
}

// "X Y" of the centre of main-menu button j, for a script's click.
inline std::string button_centre(int j) {
  return std::to_string(24 + (j % 7) * 592 / 7 + 42) + " " + std::to_string(370 + (j / 7) * 40 + 17);
}

}  // namespace kvr::test
