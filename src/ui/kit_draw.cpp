// SPDX-License-Identifier: MIT

// Fills, patterned bars, panels, sunken edges, lines and pixels.
#include <cstdlib>

#include "ui/kit.h"
#include "ui/raster.h"

namespace kvr::ui {

void Kit::_Block(int col, int y, int width_cols, int h, int colour) {
  fill_rect(screen_, col * 8, y, width_cols * 8, h, colour);
}

void Kit::_Bar(int x, int y, int w, int h, int colour, uint32_t pattern) {
  // For 0x95950000 both bytes are 0x95, binary 10010101, which selects rows and columns 0, 3, 5
  // and 7 of each cell.
  uint8_t rows = static_cast<uint8_t>(pattern >> 24);
  uint8_t cols = static_cast<uint8_t>(pattern >> 16);
  if (rows == 0xFF && cols == 0xFF) {
    fill_rect(screen_, x, y, w, h, colour);
    return;
  }
  // The 8×8 cells start at the bar's own origin; bit 7 is row/column 0.
  for (int r = 0; r < h; ++r) {
    if (!(rows & (0x80 >> (r & 7)))) continue;
    for (int c = 0; c < w; ++c)
      if (cols & (0x80 >> (c & 7))) put_pixel(screen_, x + c, y + r, colour);
  }
}

void Kit::_Box(int x, int y, int w, int h) {
  fill_rect(screen_, x, y, w, h, _Background);
  // The corners are inclusive, hence the - 1. With a width of 0 the right side would fall left of
  // x and leave stray pixels.
  if (w > 0 && h > 0) draw_rectangle(x, y, x + w - 1, y + h - 1, _BoxLineColor);
}

void Kit::_Hole(int x, int y, int w, int h, int light, int dark, int thickness) {
  // One ring per step, stopping once the rings meet: a height of 6 allows at most 3, whatever the
  // thickness.
  for (int t = 0; t < thickness && 2 * t < w && 2 * t < h; ++t) {
    int left = x + t, top = y + t, right = x + w - 1 - t, bottom = y + h - 1 - t;
    fill_rect(screen_, left, top, right - left + 1, 1, dark);
    fill_rect(screen_, left, top, 1, bottom - top + 1, dark);
    // The light lines start one pixel in, so the top right and bottom left corners stay dark.
    fill_rect(screen_, left + 1, bottom, right - left, 1, light);
    fill_rect(screen_, right, top + 1, 1, bottom - top, light);
  }
}

void Kit::draw_line(int x1, int y1, int x2, int y2, int colour) {
  int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  // dy is held negative, so err balances the two axes. Both tests below use the same e2, so one
  // pass may step both ways: (0,0) to (2,1) sets (0,0), (1,1) and (2,1).
  int err = dx + dy;
  for (;;) {
    put_pixel(screen_, x1, y1, colour);
    // Tested after plotting, so the end point is included and a line of no length sets one pixel.
    if (x1 == x2 && y1 == y2) break;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y1 += sy;
    }
  }
}

void Kit::draw_rectangle(int x1, int y1, int x2, int y2, int colour) {
  draw_line(x1, y1, x2, y1, colour);
  draw_line(x2, y1, x2, y2, colour);
  draw_line(x2, y2, x1, y2, colour);
  draw_line(x1, y2, x1, y1, colour);
}

void Kit::_PutPixel(int x, int y, int colour) { put_pixel(screen_, x, y, colour); }

int Kit::_GetPixel(int x, int y) const { return get_pixel(screen_, x, y); }

}  // namespace kvr::ui
