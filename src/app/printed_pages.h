// SPDX-License-Identifier: MIT

// Printed pages as kvr-prn writes them, drawn with cairo: each printer dot
// a black square of 1/72 inch on white, page by page into a PDF, or a page
// as a PNG image. Kept apart from the rest of the programs' code so that
// only what draws pages links cairo.
#pragma once

#include <cairo.h>

#include <cstdio>
#include <string>

#include "printing/printer_stream.h"

namespace kvr {

// The page's dots as black squares on white, in printer dots (scale the
// context first for more pixels a dot).
void draw_page(cairo_t* cr, const PrintedPage& page);

// The page as an RGB image of `scale` pixels a dot; the caller destroys it.
cairo_surface_t* page_image(const PrintedPage& page, int scale);

// The page as a PNG file of `scale` pixels a dot; false when it cannot be
// written, with the system's reason in `why`.
bool write_page_png(const PrintedPage& page, int scale, const std::string& path, std::string& why);

// A PDF of the pages added, one PDF page a printed page, in printer dots,
// written to `out` as it grows: a file the caller opened and closes, or
// standard output.
class PdfWriter {
 public:
  PdfWriter(std::FILE* out, const std::string& title, const Paper& paper);
  ~PdfWriter();
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  void add(const PrintedPage& page);
  // Writes out what is left and flushes `out`; false when it could not be
  // written, with the system's reason in `why`.
  bool finish(std::string& why);

 private:
  static cairo_status_t write(void* writer, const unsigned char* data, unsigned int length);
  std::FILE* out_;
  int error_ = 0;  // errno of the first write that failed
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

}  // namespace kvr
