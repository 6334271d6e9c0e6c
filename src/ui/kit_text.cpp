// SPDX-License-Identifier: MIT

// Text in the 16-pixel fonts (GB2312 mixed with ASCII), the small font and
// the big figures.
#include <algorithm>

#include "ui/big_font.h"
#include "ui/kit.h"
#include "ui/raster.h"

namespace kvr::ui {

void Kit::draw_text(int x, int y, int colour, int bk, std::string_view s, int xtimes, int ytimes) {
  xtimes = std::max(xtimes, 1);
  ytimes = std::max(ytimes, 1);
  for (size_t i = 0; i < s.size();) {
    GlyphRef g = fonts_.glyph_at(s, i);
    int w = g.width * xtimes;
    if (bk >= 0) fill_rect(screen_, x, y, w, Fonts::kGlyphHeight * ytimes, bk);
    if (g.bits) {
      int row_bytes = g.width / 8;
      for (int row = 0; row < Fonts::kGlyphHeight; ++row)
        for (int c = 0; c < g.width; ++c)
          if (g.bits[row * row_bytes + c / 8] & (0x80 >> (c & 7)))
            fill_rect(screen_, x + c * xtimes, y + row * ytimes, xtimes, ytimes, colour);
    }
    x += w;
    i += g.bytes;
  }
}

// outxys and outxystr write only the glyph strokes: what is under the text
// shows between them, which is why the screens redraw a box before they
// write into it and use putxys where text must overwrite text.
void Kit::outxys(int col, int y, int colour, std::string_view s) { draw_text(col * 8, y, colour, -1, s, 1, 1); }

void Kit::putxys(int col, int y, int colour, int bk, std::string_view s) { draw_text(col * 8, y, colour, bk, s, 1, 1); }

void Kit::outxystr(int col, int y, int colour, std::string_view s) {
  draw_text(col * 8, y, colour, -1, s, _Xtimes, _Ytimes);
}

void Kit::putxystr(int col, int y, int colour, int bk, std::string_view s) {
  draw_text(col * 8, y, colour, bk, s, _Xtimes, _Ytimes);
}

void Kit::drawxys(int x, int y, int colour, std::string_view s) { draw_text(x, y, colour, -1, s, 1, 1); }

void Kit::drawxytiny(int x, int y, int colour, std::string_view s) {
  for (char ch : s) {
    const uint8_t* cols = Fonts::tiny5x7(static_cast<uint8_t>(ch));
    for (int c = 0; c < 5; ++c)
      for (int row = 0; row < Fonts::kTinyHeight; ++row)
        if (cols[c] & (1 << row)) put_pixel(screen_, x + c, y + row, colour);
    x += Fonts::kTinyPitch;
  }
}

void Kit::drawxybig(int x, int y, int colour, int bk, std::string_view s) {
  for (char ch : s) {
    int w = big_figure_width(ch);
    fill_rect(screen_, x, y, w, kBigHeight, bk);
    for (int py = 0; py < kBigHeight; ++py) {
      uint32_t row = big_figure_row(ch, py);
      for (int px = 0; row && px < w; ++px)
        if (row & (1u << (23 - px))) put_pixel(screen_, x + px, y + py, colour);
    }
    x += w;
  }
}

}  // namespace kvr::ui
