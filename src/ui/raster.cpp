// SPDX-License-Identifier: MIT

#include "ui/raster.h"

#include <algorithm>

namespace kvr::ui {

// Pixels lie row by row in one array, and a write sets the dirty flag only when it lands on the
// screen.
void put_pixel(Screen& s, int x, int y, int colour) {
  if (!on_screen(x, y)) return;
  s.pixels[static_cast<size_t>(y) * Screen::kWidth + x] = colour_index(colour);
  s.dirty = true;
}

int get_pixel(const Screen& s, int x, int y) { return on_screen(x, y) ? s.at(x, y) : 0; }

void fill_rect(Screen& s, int x, int y, int w, int h, int colour) {
  // The 64-bit sums keep x + w from overflowing. With x = -5 and w = 20 columns 0 to 14 are
  // filled, and a zero or negative size fills nothing.
  int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  int64_t x1 = std::min<int64_t>(int64_t{x} + w, Screen::kWidth);
  int64_t y1 = std::min<int64_t>(int64_t{y} + h, Screen::kHeight);
  if (x0 >= x1 || y0 >= y1) return;
  uint8_t c = colour_index(colour);
  for (int64_t row = y0; row < y1; ++row) {
    uint8_t* line = s.pixels.data() + static_cast<size_t>(row) * Screen::kWidth;
    std::fill(line + x0, line + x1, c);
  }
  s.dirty = true;
}

}  // namespace kvr::ui
