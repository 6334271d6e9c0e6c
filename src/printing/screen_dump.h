// SPDX-License-Identifier: MIT

// The screen dump: a rectangle of the screen as 8-dot bit-image bands
// (ESC "K", width low and high byte, one byte a column), from the bottom
// of the rectangle upward, nothing between or around the bands. In each
// column byte bit 0 is the band's lowest row and bit 7 its highest; a dot
// prints where the pixel's colour index is below 7.
#pragma once

#include "printing/printer.h"
#include "ui/kit.h"

namespace kvr {

// x1…x2, y1…y2 inclusive. margin has no effect; only bit 0 of palette is
// used: 0 prints every band blank.
void print_screen(Printer& printer, const ui::Kit& kit, int x1, int y1, int x2, int y2, int margin, unsigned palette);

}  // namespace kvr
