// SPDX-License-Identifier: MIT

#include "app/printed_pages.h"

#include <cairo-pdf.h>

#include <cerrno>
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

namespace {

// Bytes cairo hands out, into a stream; the stream keeps the first error.
cairo_status_t write_to_stream(std::FILE* out, const unsigned char* data, unsigned int length, int& error) {
  if (std::fwrite(data, 1, length, out) == length) return CAIRO_STATUS_SUCCESS;
  if (error == 0) error = errno != 0 ? errno : EIO;
  return CAIRO_STATUS_WRITE_ERROR;
}

struct PngStream {
  std::FILE* out;
  int error = 0;
};

cairo_status_t write_png(void* stream, const unsigned char* data, unsigned int length) {
  auto* s = static_cast<PngStream*>(stream);
  return write_to_stream(s->out, data, length, s->error);
}

}  // namespace

bool write_page_png(const PrintedPage& page, int scale, const std::string& path, std::string& why) {
  PngStream stream{std::fopen(path.c_str(), "wb")};
  if (!stream.out) {
    why = std::strerror(errno);
    return false;
  }
  cairo_surface_t* surface = page_image(page, scale);
  bool ok = cairo_surface_write_to_png_stream(surface, write_png, &stream) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  errno = 0;
  if (std::fclose(stream.out) != 0 && stream.error == 0) stream.error = errno != 0 ? errno : EIO;
  ok = ok && stream.error == 0;
  if (!ok) why = stream.error != 0 ? std::strerror(stream.error) : "the image could not be made";
  return ok;
}

PdfWriter::PdfWriter(std::FILE* out, const std::string& title, const Paper& paper)
    : out_(out),
      surface_(cairo_pdf_surface_create_for_stream(write, this, paper.width, paper.height)),
      cr_(cairo_create(surface_)) {
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "kvr-prn");
}

PdfWriter::~PdfWriter() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

cairo_status_t PdfWriter::write(void* writer, const unsigned char* data, unsigned int length) {
  auto* w = static_cast<PdfWriter*>(writer);
  return write_to_stream(w->out_, data, length, w->error_);
}

void PdfWriter::add(const PrintedPage& page) {
  draw_page(cr_, page);
  cairo_show_page(cr_);
}

bool PdfWriter::finish(std::string& why) {
  cairo_surface_finish(surface_);
  errno = 0;
  if (std::fflush(out_) != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
  if (error_ != 0) {
    why = std::strerror(error_);
    return false;
  }
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    why = cairo_status_to_string(cairo_surface_status(surface_));
    return false;
  }
  return true;
}

}  // namespace kvr
