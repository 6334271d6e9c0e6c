// SPDX-License-Identifier: MIT

// Reads the panel's big figures back from pixels, cell by cell with the
// big font itself: what an operator reads off a figure's box.
#pragma once

#include <string>

#include "ui/big_font.h"

namespace kvr::test {

// The text drawn in colour `lit` from (x, y) on, at most `width` pixels
// wide, in an image with at(x, y) (a Screen, a screenshot read back): each
// cell is the figure ('0'…'9', '-', '.', or ' ' for a blank cell) whose
// pixels match it exactly. Reading stops at the first cell that matches
// none (marked '?') or at the width.
template <typename Image>
std::string read_big_figures(const Image& image, int x, int y, int width, int lit) {
  static const char kCandidates[] = "0123456789-. ";
  std::string text;
  for (int at = x; at < x + width;) {
    char found = '?';
    for (const char* c = kCandidates; *c && found == '?'; ++c) {
      const int w = ui::big_figure_width(*c);
      if (at + w > x + width) continue;
      bool match = true;
      for (int py = 0; py < ui::kBigHeight && match; ++py)
        for (int px = 0; px < w && match; ++px)
          match = (image.at(at + px, y + py) == lit) == ui::big_figure_pixel(*c, px, py);
      if (match) found = *c;
    }
    text += found;
    if (found == '?') break;
    at += ui::big_figure_width(found);
  }
  return text;
}

}  // namespace kvr::test
