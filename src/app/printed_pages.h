// Printed pages as kvr-prn writes them, drawn with cairo: each printer dot
// a black square of 1/72 inch on white, page by page into a PDF, or a page
// as a PNG image. Kept apart from the rest of the programs' code so that
// only what draws pages links cairo.
#pragma once

#include <cairo.h>

#include <string>

#include "printing/printer_stream.h"

namespace kvr {

// The page's dots as black squares on white, in printer dots (scale the
// context first for more pixels a dot).
void draw_page(cairo_t* cr, const PrintedPage& page);

// The page as an RGB image of `scale` pixels a dot; the caller destroys it.
cairo_surface_t* page_image(const PrintedPage& page, int scale);

// The page as a PNG file of `scale` pixels a dot; false when it cannot be
// written.
bool write_page_png(const PrintedPage& page, int scale, const std::string& path);

// A PDF of the pages added, one PDF page a printed page, in printer dots.
class PdfWriter {
 public:
  PdfWriter(const std::string& path, const std::string& title, const Paper& paper);
  ~PdfWriter();
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  void add(const PrintedPage& page);
  // Writes out what is left; false when the file could not be written.
  bool finish();

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

}  // namespace kvr
