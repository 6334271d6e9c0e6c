// SPDX-License-Identifier: MIT

// What a printer makes of the instrument's byte stream, for the viewer
// kvr-prn: pages of printed dots, so that an operator without the printer
// can see, keep and send the reports and curve dumps.
//
// The printer read here prints on A4 paper in dots of 1/72 inch, square:
//   - GB2312 pairs as 16×16 glyphs of the font file HZK16J, printable ASCII
//     as the 8×16 glyphs of the instrument's screen; text that reaches the
//     right margin goes on at the next line;
//   - CR back to the left margin, LF down one line (16 dots and the line
//     gap), FF to the top of the next page;
//   - ESC "1" n sets the line gap to n dots (the reports send 0: their
//     lines touch);
//   - ESC "K" n1 n2 and n1 + 256·n2 column bytes: an 8-dot bit-image band,
//     bit 7 the top dot. Bands that follow one another with nothing between
//     them are one picture sent from its bottom band upward, as the
//     instrument's screen dump sends it: they are stacked back in screen
//     order, and the picture goes down the page like a text line does;
//   - any other ESC and the byte after it are skipped, and so are the other
//     control characters and a byte ≥ 0x80 that starts no GB2312 pair.
// Nothing lands on the margins; a line or a picture that would cross the
// bottom margin starts the next page. Besides the dots, each page keeps
// the text it printed and where (the glyphs' own bytes, whether or not
// their dots fit inside the margins).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "ui/fonts.h"

namespace kvr {

struct Paper {
  int width = 595;   // A4, in dots of 1/72 inch
  int height = 842;  //
  int margin = 54;   // 3/4 inch on every side
  int line_gap = 8;  // between text lines until ESC "1" sets it
};

// A run of text printed along one line, for a text layer over the dots:
// its first glyph's top left corner and its GB2312 bytes (each printable
// ASCII byte a glyph 8 dots wide, each pair a glyph 16 dots wide, side by
// side).
struct PrintedText {
  int x = 0;
  int y = 0;
  std::string gb2312;
};

struct PrintedPage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> ink;       // one byte a dot, row by row; 1 = printed
  std::vector<PrintedText> text;  // what the page's lines say, in print order

  bool at(int x, int y) const { return ink[static_cast<size_t>(y) * static_cast<size_t>(width) + x] != 0; }
};

struct PrintedStream {
  size_t pages = 0;  // at least one
  // Empty when the stream ends between two sequences; otherwise what it
  // ends in the middle of (what was complete is on the pages).
  std::string cut;
  // Reading stopped at kMaxPages pages; the rest of the stream is not shown.
  bool page_limit_reached = false;
  long escapes_skipped = 0;
};

// More pages than a year of reports fills; a stream that would print more
// is shown up to here.
inline constexpr size_t kMaxPages = 10000;

// Reads the stream and hands each page to on_page once it is complete, in
// order: blank pages between printed ones too, none after the last, and
// one blank page for a stream that prints nothing.
PrintedStream read_printer_stream(std::span<const uint8_t> stream, const ui::Fonts& fonts,
                                  const std::function<void(const PrintedPage&)>& on_page, const Paper& paper = {});

}  // namespace kvr
