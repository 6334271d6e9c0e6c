// SPDX-License-Identifier: MIT

// PNG pictures: the framebuffer as an 8-bit indexed PNG (colour type 3)
// whose PLTE holds the 16 colours of the current palette, and the one
// encoder behind it, which also writes the grey pictures of printed pages.
// The pointer is never in a screenshot: it is not part of the pixels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen.h"

namespace kvr::ui {

// Rows of packed samples, top to bottom: with a palette, indices into it
// (colour type 3); without, grey levels (colour type 0; at bit depth 1,
// 0 black and 1 white).
struct PngPicture {
  int width = 0;
  int height = 0;
  int bit_depth = 8;  // 1 or 8
  std::vector<std::array<uint8_t, 3>> palette;
  size_t row_bytes = 0;
  std::vector<uint8_t> rows;  // height × row_bytes
};

// The PNG file's bytes; false with `error` filled when it cannot be made.
bool encode_png(const PngPicture& picture, std::vector<uint8_t>& out, std::string& error);
// The same into a file (removed again when it cannot be written whole).
bool write_png(const PngPicture& picture, const std::string& path, std::string& error);

// The framebuffer's pixels and current palette.
PngPicture screen_picture(const Screen& screen);

// False with `error` filled when the file cannot be written.
bool write_indexed_png(const Screen& screen, const std::string& path, std::string& error);

}  // namespace kvr::ui
