// SPDX-License-Identifier: MIT

// The printer byte stream as kvr-prn reads it ("printer.prn", or a capture
// of the printer port), with the first pages drawn as kvr-prn draws them:
// PNG images and a PDF.
//
// Promises checked: every page handed over is an A4 page of dots with no
// dot on the margins; the count of pages handed over is the count
// reported, at least one and at most the page limit; a stream of control
// characters alone prints one blank page, and no stream ends in a blank
// page; what the viewer says about a cut stream is one clean line;
// the mask of the first page is set exactly at its dots, each glyph of its
// text runs is one character of its text layer, and the PDF of it is
// written.
#include <cairo.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "app/printed_pages.h"
#include "fuzz_support.h"
#include "printing/printer_stream.h"
#include "ui/fonts.h"

using namespace kvr;

namespace {

// Pages looked at dot by dot (a stream of thousands of pages is read
// whole, but only its first pages are searched).
constexpr size_t kSearchedPages = 16;

// The checks that look at every dot of a page carry no coverage marks of
// their own: what they cover is the target's code, not the reader's, and
// they would cost the run most of its speed.
#define KVR_DOT_BY_DOT __attribute__((no_sanitize("coverage")))

const ui::Fonts& font() {
  static const ui::Fonts fonts = [] {
    ui::Fonts f;
    fuzz::require(f.load_hzk16(std::string(KVR_BUILD_DATA_DIR) + "/HZK16J"), "the generated font loads");
    return f;
  }();
  return fonts;
}

KVR_DOT_BY_DOT bool inked(const PrintedPage& page) {
  return std::memchr(page.ink.data(), 1, page.ink.size()) != nullptr;
}

void require_page_size(const PrintedPage& page, const Paper& paper) {
  fuzz::require(page.width == paper.width && page.height == paper.height, "a page is A4");
  fuzz::require(page.ink.size() == static_cast<size_t>(page.width) * static_cast<size_t>(page.height),
                "a page holds a dot for every place");
}

KVR_DOT_BY_DOT void require_clear_margins(const PrintedPage& page, const Paper& paper) {
  bool dots_known = true, margins_clear = true;
  for (int y = 0; y < page.height; ++y) {
    const uint8_t* row = &page.ink[static_cast<size_t>(y) * static_cast<size_t>(page.width)];
    const bool margin_row = y < paper.margin || y >= paper.height - paper.margin;
    for (int x = 0; x < page.width; ++x) {
      dots_known &= row[x] <= 1;
      if (margin_row || x < paper.margin || x >= paper.width - paper.margin) margins_clear &= row[x] == 0;
    }
  }
  fuzz::require(dots_known, "a dot is printed or not");
  fuzz::require(margins_clear, "nothing lands on the margins");
}

KVR_DOT_BY_DOT void require_image_matches(const PrintedPage& page, int scale) {
  cairo_surface_t* mask = page_mask(page, scale);
  fuzz::require(cairo_surface_status(mask) == CAIRO_STATUS_SUCCESS, "the page's mask is drawn");
  const unsigned char* pixels = cairo_image_surface_get_data(mask);
  const int stride = cairo_image_surface_get_stride(mask);
  bool matches = true;
  for (int y = 0; y < page.height * scale; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(pixels + static_cast<ptrdiff_t>(y) * stride);
    const uint8_t* dots = &page.ink[static_cast<size_t>(y / scale) * static_cast<size_t>(page.width)];
    for (int x = 0; x < page.width * scale; ++x) {
      const int bit = std::endian::native == std::endian::little ? x % 32 : 31 - x % 32;
      matches &= ((row[x / 32] >> bit) & 1u) == (dots[x / scale] ? 1u : 0u);
    }
  }
  cairo_surface_destroy(mask);
  fuzz::require(matches, "the mask is set exactly at the dots");
}

// Each glyph of a text run reads as one character of the text layer.
void require_text_matches_glyphs(const PrintedPage& page) {
  for (const PrintedText& run : page.text) {
    size_t glyphs = 0;
    for (size_t i = 0; i < run.gb2312.size(); ++glyphs)
      i += static_cast<unsigned char>(run.gb2312[i]) >= 0xA1 && i + 1 < run.gb2312.size() ? 2 : 1;
    fuzz::require(searchable_text(run).size() == glyphs, "one character of text a printed glyph");
  }
}

struct Reading {
  PrintedStream result;
  size_t handed_over = 0;
};

Reading read(const fuzz::Bytes& stream, const std::function<void(const PrintedPage&, size_t)>& each) {
  const Paper paper;
  Reading r;
  r.result = read_printer_stream(
      stream, font(),
      [&](const PrintedPage& page) {
        require_page_size(page, paper);
        if (r.handed_over < kSearchedPages) require_clear_margins(page, paper);
        each(page, r.handed_over);
        ++r.handed_over;
      },
      paper);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Scratch scratch;
  scratch.clear();
  const fuzz::Bytes stream(data, data + size);
  const Paper paper;

  bool last_inked = false;
  std::FILE* pdf_file = std::fopen((scratch / "pages.pdf").c_str(), "wb");
  fuzz::require(pdf_file != nullptr, "the PDF file can be made");
  PdfWriter pdf(pdf_file, "printer.prn", paper);
  const Reading first = read(stream, [&](const PrintedPage& page, size_t index) {
    last_inked = inked(page);
    if (index > 0) return;
    require_image_matches(page, 2);
    require_text_matches_glyphs(page);
    pdf.add(page);
  });
  std::string why;
  fuzz::require(pdf.finish(why) && std::fclose(pdf_file) == 0, "the PDF is written");
  const auto written = scratch.get("pages.pdf");
  fuzz::require(written && written->size() > 5 && std::equal(written->begin(), written->begin() + 5, "%PDF-"),
                "the PDF file is a PDF");

  const PrintedStream& result = first.result;
  fuzz::require(first.handed_over == result.pages, "the pages reported are the pages handed over");
  fuzz::require(result.pages >= 1 && result.pages <= kMaxPages, "one page at least, no more than the limit");
  fuzz::require(!result.page_limit_reached || result.pages == kMaxPages, "the limit is reached at the limit");
  fuzz::require(result.pages == 1 || last_inked || result.page_limit_reached, "no stream ends in a blank page");
  fuzz::require(fuzz::one_clean_line(result.cut, false), "where a stream is cut is told in one clean line");
  if (std::all_of(stream.begin(), stream.end(), [](uint8_t b) { return b < 0x20; }))
    fuzz::require(result.pages == 1 && !last_inked, "control characters alone print one blank page");

  return 0;
}
