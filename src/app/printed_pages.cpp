// SPDX-License-Identifier: MIT

#include "app/printed_pages.h"

#include <cairo-pdf.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/fontconfig_font.h"
#include "shared/gb2312.h"
#include "ui/screenshot.h"

namespace kvr {
namespace {

constexpr int kGlyphHeight = 16;
// Where a 16-dot glyph's baseline lies below its top, for a face whose
// ascent is about seven eighths of its size.
constexpr double kBaseline = 14.0;

// One UTF-8 sequence a code point; decoding only what utf8_from_gb makes.
std::u32string code_points(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const int n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    char32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (int k = 1; k < n && i + static_cast<size_t>(k) < utf8.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]) & 0x3F);
    out.push_back(cp);
    i += static_cast<size_t>(n);
  }
  return out;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The glyph widths of a run, in dots, in order: 8 for an ASCII byte, 16 for
// a GB2312 pair.
std::vector<int> cell_widths(const std::string& gb2312) {
  std::vector<int> widths;
  for (size_t i = 0; i < gb2312.size();) {
    const bool pair = static_cast<unsigned char>(gb2312[i]) >= 0xA1 && i + 1 < gb2312.size();
    widths.push_back(pair ? 16 : 8);
    i += pair ? 2 : 1;
  }
  return widths;
}

}  // namespace

std::u32string searchable_text(const PrintedText& run) {
  std::u32string text = code_points(utf8_from_gb(run.gb2312));
  for (char32_t& c : text) {
    if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFF01 - 0x21;
    if (c == 0x3000) c = U' ';
  }
  return text;
}

cairo_surface_t* page_mask(const PrintedPage& page, int scale) {
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A1, page.width * scale, page.height * scale);
  cairo_surface_flush(mask);
  unsigned char* data = cairo_image_surface_get_data(mask);
  const int stride = cairo_image_surface_get_stride(mask);
  // A1 pixels fill 32-bit words in the machine's own bit order.
  const bool little = std::endian::native == std::endian::little;
  for (int y = 0; y < page.height; ++y) {
    const uint8_t* row = &page.ink[static_cast<size_t>(y) * static_cast<size_t>(page.width)];
    unsigned char* out = data + static_cast<size_t>(y) * static_cast<size_t>(scale) * static_cast<size_t>(stride);
    if (!std::memchr(row, 1, static_cast<size_t>(page.width))) continue;
    for (int x = 0; x < page.width; ++x) {
      if (!row[x]) continue;
      for (int k = 0; k < scale; ++k) {
        const int px = x * scale + k;
        const int bit = little ? px % 32 : 31 - px % 32;
        reinterpret_cast<uint32_t*>(out)[px / 32] |= uint32_t{1} << bit;
      }
    }
    for (int k = 1; k < scale; ++k)
      std::memcpy(out + static_cast<size_t>(k) * static_cast<size_t>(stride), out, static_cast<size_t>(stride));
  }
  cairo_surface_mark_dirty(mask);
  return mask;
}

namespace {

// Bytes cairo hands out, into a stream; the stream keeps the first error.
cairo_status_t write_to_stream(std::FILE* out, const unsigned char* data, unsigned int length, int& error) {
  if (std::fwrite(data, 1, length, out) == length) return CAIRO_STATUS_SUCCESS;
  if (error == 0) error = errno != 0 ? errno : EIO;
  return CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

bool write_page_png(const PrintedPage& page, int scale, const std::string& path, std::string& why) {
  ui::PngPicture picture;
  picture.width = page.width * scale;
  picture.height = page.height * scale;
  picture.bit_depth = 1;
  picture.row_bytes = (static_cast<size_t>(picture.width) + 7) / 8;
  // White (1) everywhere, a dot's pixels black (0).
  picture.rows.assign(picture.row_bytes * static_cast<size_t>(picture.height), 0xFF);
  for (int y = 0; y < page.height; ++y) {
    const uint8_t* row = &page.ink[static_cast<size_t>(y) * static_cast<size_t>(page.width)];
    uint8_t* out = &picture.rows[static_cast<size_t>(y) * static_cast<size_t>(scale) * picture.row_bytes];
    if (!std::memchr(row, 1, static_cast<size_t>(page.width))) continue;
    for (int x = 0; x < page.width; ++x) {
      if (!row[x]) continue;
      for (int k = 0; k < scale; ++k) {
        const int px = x * scale + k;
        out[px / 8] &= static_cast<uint8_t>(~(0x80 >> (px % 8)));
      }
    }
    for (int k = 1; k < scale; ++k)
      std::memcpy(out + static_cast<size_t>(k) * picture.row_bytes, out, picture.row_bytes);
  }
  return ui::write_png(picture, path, why);
}

PdfWriter::PdfWriter(std::FILE* out, const std::string& title, const Paper& paper)
    : out_(out),
      surface_(cairo_pdf_surface_create_for_stream(write, this, paper.width, paper.height)),
      cr_(cairo_create(surface_)) {
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "kvr-prn");
  if (cairo_font_face_t* face = chinese_text_face(text_layer_problem_)) {
    cairo_matrix_t size, identity;
    cairo_matrix_init_scale(&size, kGlyphHeight, kGlyphHeight);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    font_ = cairo_scaled_font_create(face, &size, &identity, options);
    cairo_font_options_destroy(options);
  }
}

PdfWriter::~PdfWriter() {
  if (font_) cairo_scaled_font_destroy(font_);
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

cairo_status_t PdfWriter::write(void* writer, const unsigned char* data, unsigned int length) {
  auto* w = static_cast<PdfWriter*>(writer);
  return write_to_stream(w->out_, data, length, w->error_);
}

// The text of a run set over its printed glyphs: in stretches of glyphs of
// one kind (the 8-dot ASCII glyphs, the full-width forms read as ASCII, the
// Chinese characters), each stretch in the font's own spacing, widened or
// narrowed to the dots it covers, so that the text is found and selected
// where it shows and reads without gaps inside a word ("井深1501.0"). It is
// drawn in white beneath the dots, so that it never changes what the page
// looks like, printed or on screen.
void PdfWriter::add_text_layer(const PrintedPage& page) {
  if (!font_) return;
  cairo_set_source_rgb(cr_, 1, 1, 1);
  cairo_set_font_face(cr_, cairo_scaled_font_get_font_face(font_));
  for (const PrintedText& run : page.text) {
    const std::u32string text = searchable_text(run);
    const std::vector<int> widths = cell_widths(run.gb2312);
    const size_t n = std::min(text.size(), widths.size());
    auto kind = [&](size_t i) { return widths[i] == 8 ? 0 : text[i] < 0x80 ? 1 : 2; };
    double x = run.x;
    for (size_t i = 0; i < n;) {
      size_t j = i;
      int span = 0;
      std::string utf8;
      for (; j < n && kind(j) == kind(i); ++j) {
        span += widths[j];
        append_utf8(utf8, text[j]);
      }
      cairo_text_extents_t natural;
      cairo_scaled_font_text_extents(font_, utf8.c_str(), &natural);
      cairo_matrix_t m;
      cairo_matrix_init_scale(&m, natural.x_advance > 0 ? kGlyphHeight * span / natural.x_advance : kGlyphHeight,
                              kGlyphHeight);
      cairo_set_font_matrix(cr_, &m);
      cairo_glyph_t* glyphs = nullptr;
      int glyph_count = 0;
      cairo_text_cluster_t* clusters = nullptr;
      int cluster_count = 0;
      cairo_text_cluster_flags_t flags{};
      if (cairo_scaled_font_text_to_glyphs(cairo_get_scaled_font(cr_), x, run.y + kBaseline, utf8.data(),
                                           static_cast<int>(utf8.size()), &glyphs, &glyph_count, &clusters,
                                           &cluster_count, &flags) == CAIRO_STATUS_SUCCESS) {
        cairo_show_text_glyphs(cr_, utf8.data(), static_cast<int>(utf8.size()), glyphs, glyph_count, clusters,
                               cluster_count, flags);
        cairo_glyph_free(glyphs);
        cairo_text_cluster_free(clusters);
      }
      x += span;
      i = j;
    }
  }
}

void PdfWriter::add(const PrintedPage& page) {
  cairo_set_source_rgb(cr_, 1, 1, 1);
  cairo_paint(cr_);
  add_text_layer(page);
  cairo_surface_t* mask = page_mask(page, 1);
  cairo_pattern_t* dots = cairo_pattern_create_for_surface(mask);
  cairo_pattern_set_filter(dots, CAIRO_FILTER_NEAREST);
  cairo_set_source_rgb(cr_, 0, 0, 0);
  cairo_mask(cr_, dots);
  cairo_pattern_destroy(dots);
  cairo_surface_destroy(mask);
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
