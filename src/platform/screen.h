// SPDX-License-Identifier: MIT

// The 640×480 indexed framebuffer and its 17-entry palette (16 colours and
// the border), with 6-bit DAC components as the VGA had them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kvr {

struct Rgb6 {
  uint8_t r = 0, g = 0, b = 0;  // 0..63
};

struct Screen {
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;

  std::array<uint8_t, kWidth * kHeight> pixels{};
  std::array<Rgb6, 17> palette{};
  // Set by every drawing operation; a presenter clears it after showing.
  bool dirty = true;
  // close_display / open_display: while blanked the presenter shows black.
  bool blanked = false;
  // The mouse pointer is shown by the presenter, never drawn into pixels.
  bool pointer_visible = false;

  uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * kWidth + x]; }
};

// 6-bit DAC value to 8-bit, as screenshots and the window show it.
constexpr uint8_t expand6(uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

}  // namespace kvr
