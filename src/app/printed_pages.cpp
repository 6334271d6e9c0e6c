#include "app/printed_pages.h"

#include <cairo-pdf.h>

#include <cstring>

namespace kvr {

void draw_page(cairo_t* cr, const PrintedPage& page) {
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  // One rectangle for each run of dots along a row.
  for (int y = 0; y < page.height; ++y) {
    const uint8_t* row = &page.ink[static_cast<size_t>(y) * static_cast<size_t>(page.width)];
    for (int x = 0; x < page.width;) {
      const void* dot = std::memchr(row + x, 1, static_cast<size_t>(page.width - x));
      if (!dot) break;
      const int start = static_cast<int>(static_cast<const uint8_t*>(dot) - row);
      x = start;
      while (x < page.width && row[x]) ++x;
      cairo_rectangle(cr, start, y, x - start, 1);
    }
  }
  cairo_fill(cr);
}

cairo_surface_t* page_image(const PrintedPage& page, int scale) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, page.width * scale, page.height * scale);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  draw_page(cr, page);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  return surface;
}

bool write_page_png(const PrintedPage& page, int scale, const std::string& path) {
  cairo_surface_t* surface = page_image(page, scale);
  const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

PdfWriter::PdfWriter(const std::string& path, const std::string& title, const Paper& paper)
    : surface_(cairo_pdf_surface_create(path.c_str(), paper.width, paper.height)), cr_(cairo_create(surface_)) {
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "kvr-prn");
}

PdfWriter::~PdfWriter() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

void PdfWriter::add(const PrintedPage& page) {
  draw_page(cr_, page);
  cairo_show_page(cr_);
}

bool PdfWriter::finish() {
  cairo_surface_finish(surface_);
  return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS;
}

}  // namespace kvr
