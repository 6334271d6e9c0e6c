// SPDX-License-Identifier: MIT

// Reads an 8-bit indexed PNG for tests: the palette indices of every pixel
// and the PLTE entries, without any colour conversion.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kvr::test {

struct IndexedPng {
  int width = 0;
  int height = 0;
  int bit_depth = 0;
  int colour_type = 0;
  std::vector<std::array<uint8_t, 3>> palette;
  std::vector<uint8_t> pixels;  // row by row, one index a pixel

  uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// False with `error` filled for a missing, broken or non-indexed file.
bool read_indexed_png(const std::string& path, IndexedPng& out, std::string& error);

}  // namespace kvr::test
