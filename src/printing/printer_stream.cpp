// SPDX-License-Identifier: MIT

#include "printing/printer_stream.h"

#include <algorithm>

namespace kvr {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr int kGlyphHeight = ui::Fonts::kGlyphHeight;
constexpr int kBandDots = 8;

class PrintHead {
 public:
  PrintHead(const ui::Fonts& fonts, const Paper& paper, const std::function<void(const PrintedPage&)>& on_page)
      : fonts_(fonts), paper_(paper), on_page_(on_page), gap_(paper.line_gap), x_(paper.margin), y_(paper.margin) {
    page_.width = paper.width;
    page_.height = paper.height;
    page_.ink.assign(static_cast<size_t>(paper.width) * static_cast<size_t>(paper.height), 0);
  }

  PrintedStream read(std::span<const uint8_t> s) {
    size_t i = 0;
    while (i < s.size() && !out_.page_limit_reached) {
      const uint8_t b = s[i];
      if (b == kEsc && i + 1 < s.size() && s[i + 1] == 'K') {
        i = band(s, i + 2);
        continue;
      }
      end_picture();
      if (b == kEsc) {
        i = escape(s, i + 1);
      } else if (b == '\r') {
        x_ = paper_.margin;
        ++i;
      } else if (b == '\n') {
        line_feed();
        ++i;
      } else if (b == '\f') {
        next_page();
        ++i;
      } else if (b >= 0x20 && b < 0x7F) {
        glyph(ui::Fonts::ascii8x16(b), 8, s.subspan(i, 1));
        ++i;
      } else if (b >= 0xA1 && b <= 0xFE) {
        if (i + 1 >= s.size()) {
          cut("a GB2312 character");
          ++i;
        } else if (s[i + 1] >= 0xA1 && s[i + 1] <= 0xFE) {
          glyph(fonts_.hz16(b, s[i + 1]), 16, s.subspan(i, 2));
          i += 2;
        } else {
          ++i;
        }
      } else {
        ++i;  // other control characters and stray bytes
      }
    }
    end_picture();
    if (inked_ || out_.pages == 0) emit(page_);
    return out_;
  }

 private:
  // ESC and what follows it, from s[i] on; returns the index after it.
  size_t escape(std::span<const uint8_t> s, size_t i) {
    if (i >= s.size()) {
      cut("an ESC sequence");
      return i;
    }
    if (s[i] == '1') {
      if (i + 1 >= s.size()) {
        cut("ESC \"1\" (its line gap is missing)");
        return i + 1;
      }
      gap_ = s[i + 1];
      return i + 2;
    }
    ++out_.escapes_skipped;
    return i + 1;
  }

  // An ESC "K" band whose count starts at s[i]; returns the index after it.
  size_t band(std::span<const uint8_t> s, size_t i) {
    if (i + 1 >= s.size()) {
      cut("ESC \"K\" (its column count is missing)");
      return s.size();
    }
    const size_t n = s[i] + 256u * s[i + 1];
    i += 2;
    const size_t have = std::min(n, s.size() - i);
    if (have < n) cut("an ESC \"K\" band (" + std::to_string(have) + " of " + std::to_string(n) + " columns)");
    if (picture_.empty()) picture_x_ = x_;
    picture_.emplace_back(s.begin() + static_cast<std::ptrdiff_t>(i),
                          s.begin() + static_cast<std::ptrdiff_t>(i + have));
    return i + have;
  }

  void end_picture() {
    if (picture_.empty()) return;
    const int h = kBandDots * static_cast<int>(picture_.size());
    if (h <= paper_.height - 2 * paper_.margin) room_for(h);
    // The last band received is the top of the picture.
    for (auto band = picture_.rbegin(); band != picture_.rend(); ++band) {
      room_for(kBandDots);
      for (size_t c = 0; c < band->size(); ++c)
        for (int k = 0; k < kBandDots; ++k)
          if ((*band)[c] & (1 << k)) dot(picture_x_ + static_cast<int>(c), y_ + kBandDots - 1 - k);
      y_ += kBandDots;
    }
    picture_.clear();
    x_ = paper_.margin;
  }

  // Down one line. Past the bottom of the page the print line stays there
  // (the next thing printed starts the next page), however many line feeds
  // follow.
  void line_feed() { y_ = std::min(y_ + kGlyphHeight + gap_, paper_.height); }

  void glyph(const uint8_t* bits, int w, std::span<const uint8_t> code) {
    if (x_ + w > paper_.width - paper_.margin) {
      x_ = paper_.margin;
      line_feed();
    }
    room_for(kGlyphHeight);
    note_text(code);
    const int row_bytes = w / 8;
    if (bits) {
      for (int r = 0; r < kGlyphHeight; ++r)
        for (int c = 0; c < w; ++c)
          if (bits[r * row_bytes + c / 8] & (0x80 >> (c % 8))) dot(x_ + c, y_ + r);
    }
    x_ += w;
  }

  // The glyph about to be printed at the print head joins the run it
  // continues, or starts one.
  void note_text(std::span<const uint8_t> code) {
    auto& runs = page_.text;
    if (runs.empty() || runs.back().y != y_ || run_end_ != x_) runs.push_back({x_, y_, {}});
    runs.back().gb2312.append(code.begin(), code.end());
    run_end_ = x_ + (code.size() == 1 ? 8 : 16);
  }

  // Moves to the next page when h dots from the print line would cross the
  // bottom margin.
  void room_for(int h) {
    if (y_ + h > paper_.height - paper_.margin) next_page();
  }

  // The page is done: it goes out once a later page has something on it
  // (blank pages are held back until then).
  void next_page() {
    y_ = paper_.margin;
    if (!inked_) {
      // Text without a dot (spaces) leaves with its blank page.
      page_.text.clear();
      ++blank_pages_;
      return;
    }
    emit(page_);
    std::fill(page_.ink.begin(), page_.ink.end(), 0);
    page_.text.clear();
    inked_ = false;
  }

  void emit(const PrintedPage& page) {
    if (out_.pages >= kMaxPages) {
      out_.page_limit_reached = true;
      return;
    }
    ++out_.pages;
    on_page_(page);
  }

  void dot(int x, int y) {
    if (x < paper_.margin || x >= paper_.width - paper_.margin) return;
    if (y < paper_.margin || y >= paper_.height - paper_.margin) return;
    if (!inked_) {
      if (blank_pages_ > 0) {
        // Pages fed blank before this one go out now, blank.
        const PrintedPage blank{page_.width, page_.height, std::vector<uint8_t>(page_.ink.size(), 0), {}};
        for (; blank_pages_ > 0; --blank_pages_) emit(blank);
      }
      inked_ = true;
    }
    page_.ink[static_cast<size_t>(y) * static_cast<size_t>(page_.width) + static_cast<size_t>(x)] = 1;
  }

  void cut(const std::string& what) {
    if (out_.cut.empty()) out_.cut = what;
  }

  const ui::Fonts& fonts_;
  Paper paper_;
  const std::function<void(const PrintedPage&)>& on_page_;
  int gap_;
  int x_, y_;
  int run_end_ = -1;  // where the last text run ends, on its line
  PrintedPage page_;
  bool inked_ = false;
  long blank_pages_ = 0;
  std::vector<std::vector<uint8_t>> picture_;
  int picture_x_ = 0;
  PrintedStream out_;
};

}  // namespace

PrintedStream read_printer_stream(std::span<const uint8_t> stream, const ui::Fonts& fonts,
                                  const std::function<void(const PrintedPage&)>& on_page, const Paper& paper) {
  return PrintHead(fonts, paper, on_page).read(stream);
}

}  // namespace kvr
