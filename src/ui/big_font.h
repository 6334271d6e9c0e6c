// SPDX-License-Identifier: MIT

// The 24×48 figures of the measurement panel: a seven-segment design for
// the digits and '-', a square dot for '.', and blank for anything else.
#pragma once

#include <cstdint>
#include <string_view>

namespace kvr::ui {

constexpr int kBigHeight = 48;

// Advance of a character: 12 for '.', 24 for everything else.
int big_figure_width(char c);
// Width of a text drawn in the figures: the sum of its characters' advances.
int big_text_width(std::string_view s);
// True where the figure of c is lit; (px, py) inside its width × 48 cell.
bool big_figure_pixel(char c, int px, int py);
// Row py (0..47) of the figure of c as a mask, bit 23 the leftmost pixel.
uint32_t big_figure_row(char c, int py);

}  // namespace kvr::ui
