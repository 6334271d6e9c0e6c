// SPDX-License-Identifier: MIT

// Printed pages as kvr-prn writes them, drawn with cairo: the printer's
// dots as a 1-bit picture of black on white (one dot 1/72 inch in a PDF,
// `scale` pixels in a PNG), and in a PDF the text of every printed line
// beneath the dots as an invisible text layer at the place it was printed,
// so that a report's depth, drilling time and date can be searched and
// copied. Kept apart from the rest of the programs' code so that only what
// draws pages links cairo.
#pragma once

#include <cairo.h>

#include <cstdio>
#include <string>

#include "printing/printer_stream.h"

namespace kvr {

// The page's dots as a 1-bit mask (cairo A1) of `scale` pixels a dot; the
// caller destroys it.
cairo_surface_t* page_mask(const PrintedPage& page, int scale);

// The page as a 1-bit grey PNG of `scale` pixels a dot; false when it
// cannot be written, with the line that says why in `why` (the file and
// the system's reason).
bool write_page_png(const PrintedPage& page, int scale, const std::string& path, std::string& why);

// The text a run printed, as a reader searches for it: UTF-8, the
// full-width forms of ASCII characters (the reports' digits and signs) and
// the full-width space as their ASCII forms, one character per glyph.
std::u32string searchable_text(const PrintedText& run);

// A PDF of the pages added, one PDF page a printed page, in printer dots,
// written to `out` as it grows: a file the caller opened and closes, or
// standard output.
class PdfWriter {
 public:
  PdfWriter(std::FILE* out, const std::string& title, const Paper& paper);
  ~PdfWriter();
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  // Empty, or why the pages have no text layer (no font for it).
  const std::string& text_layer_problem() const { return text_layer_problem_; }

  void add(const PrintedPage& page);
  // Writes out what is left and flushes `out`; false when it could not be
  // written, with the system's reason in `why`.
  bool finish(std::string& why);

 private:
  static cairo_status_t write(void* writer, const unsigned char* data, unsigned int length);
  std::FILE* out_;
  int error_ = 0;  // errno of the first write that failed
  void add_text_layer(const PrintedPage& page);

  cairo_surface_t* surface_;
  cairo_t* cr_;
  cairo_scaled_font_t* font_ = nullptr;
  std::string text_layer_problem_;
};

}  // namespace kvr
