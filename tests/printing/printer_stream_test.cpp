// SPDX-License-Identifier: MIT

// The viewer's reading of a printer stream: glyphs where the print head
// puts them, the screen dump stacked back into the picture on the screen,
// page and line breaks, skipped escapes, and streams cut in the middle.
#include "printing/printer_stream.h"

#include <gtest/gtest.h>

#include "printing/screen_dump.h"
#include "shared/gb2312.h"
#include "support/kit_fixture.h"
#include "support/recording_printer.h"

namespace kvr::test {
namespace {

using Bytes = std::vector<uint8_t>;

// What a stream printed, every page kept.
struct Printed {
  std::vector<PrintedPage> pages;
  std::string cut;
  long escapes_skipped = 0;
  bool page_limit_reached = false;
};

struct PrinterStreamTest : ::testing::Test, KitFixture {
  Printed read(const Bytes& s) {
    Printed p;
    const PrintedStream r =
        read_printer_stream(s, kit.fonts(), [&](const PrintedPage& page) { p.pages.push_back(page); });
    EXPECT_EQ(p.pages.size(), r.pages);
    p.cut = r.cut;
    p.escapes_skipped = r.escapes_skipped;
    p.page_limit_reached = r.page_limit_reached;
    return p;
  }
  Printed read(std::string_view s) { return read(Bytes(s.begin(), s.end())); }

  // True when the page shows glyph `s` (one character) with its top left
  // corner at x, y, and nothing else in its cell.
  bool glyph_at(const PrintedPage& page, int x, int y, std::string_view s) const {
    const ui::GlyphRef g = kit.fonts().glyph_at(s, 0);
    for (int r = 0; r < 16; ++r)
      for (int c = 0; c < g.width; ++c) {
        const bool ink = g.bits && (g.bits[r * (g.width / 8) + c / 8] & (0x80 >> (c % 8)));
        if (page.at(x + c, y + r) != ink) return false;
      }
    return true;
  }
  static int ink(const PrintedPage& page) {
    int n = 0;
    for (uint8_t d : page.ink) n += d;
    return n;
  }
  Paper paper;
};

TEST_F(PrinterStreamTest, TextLinesCarriageReturnAndTheLineGap) {
  const std::string jing = gb("井");
  const Printed p = read("A" + jing +
                         "\r\nB\x1B"
                         "1" +
                         std::string(1, '\0') + "\r\nC\nD");
  ASSERT_EQ(p.pages.size(), 1u);
  ASSERT_EQ(p.cut, "");
  const PrintedPage& page = p.pages[0];
  const int m = paper.margin;
  EXPECT_TRUE(glyph_at(page, m, m, "A"));
  EXPECT_TRUE(glyph_at(page, m + 8, m, jing));
  EXPECT_TRUE(glyph_at(page, m, m + 16 + paper.line_gap, "B"));       // the gap the printer starts with
  const int c_line = m + 2 * (16 + paper.line_gap) - paper.line_gap;  // ESC "1" 0: no gap from here on
  EXPECT_TRUE(glyph_at(page, m, c_line, "C"));
  EXPECT_TRUE(glyph_at(page, m + 8, c_line + 16, "D"));  // LF alone keeps the column
  EXPECT_GT(ink(page), 0);
}

TEST_F(PrinterStreamTest, ScreenDumpComesBackAsThePictureOnTheScreen) {
  // A window with a frame, a grid, a text and points in several colours.
  kit._Background = 15;
  kit._Box(408, 92, 200, 252);
  for (int c = 1; c <= 4; ++c) kit.draw_line(408 + 40 * c, 96, 408 + 40 * c, 340, 0);
  kit.drawxys(416, 97, 0, gb("X:钻时(0-100)Y:井深"));
  for (int i = 0; i < 242; ++i) kit._PutPixel(413 + (i * 7) % 190, 97 + i, i % 16);
  RecordingPrinter port;
  Printer printer(port, {});
  print_screen(printer, kit, 408, 92, 624, 359, 1, 1);
  const Printed p = read(port.bytes);
  ASSERT_EQ(p.cut, "");
  ASSERT_EQ(p.pages.size(), 1u);
  const PrintedPage& page = p.pages[0];
  const int m = paper.margin;
  // Rows 92…95 travel in the top band with four blank rows above them.
  const int top = m + 4;
  int mismatches = 0;
  for (int y = 92; y <= 359; ++y)
    for (int x = 408; x <= 624; ++x) mismatches += page.at(m + x - 408, top + y - 92) != (screen.at(x, y) < 7);
  EXPECT_EQ(mismatches, 0);
  int outside = ink(page);
  for (int y = 92; y <= 359; ++y)
    for (int x = 408; x <= 624; ++x) outside -= screen.at(x, y) < 7;
  EXPECT_EQ(outside, 0);

  // Text after the picture starts below it.
  Bytes then = port.bytes;
  then.push_back('Z');
  EXPECT_TRUE(glyph_at(read(then).pages[0], m, m + 34 * 8, "Z"));
}

TEST_F(PrinterStreamTest, LongLinesWrapAndFullPagesGoOnToTheNext) {
  // 30 lines of 24 dots fit between the margins of an A4 page.
  std::string text;
  for (int i = 0; i < 31; ++i) text += "L\r\n";
  Printed p = read(text);
  ASSERT_EQ(p.pages.size(), 2u);
  EXPECT_TRUE(glyph_at(p.pages[0], paper.margin, paper.margin + 29 * 24, "L"));
  EXPECT_TRUE(glyph_at(p.pages[1], paper.margin, paper.margin, "L"));
  EXPECT_EQ(ink(p.pages[1]), ink(p.pages[0]) / 30);

  // 31 full-width characters are wider than the line: the last wraps.
  const std::string wide = gb("井");
  std::string row;
  for (int i = 0; i < 31; ++i) row += wide;
  p = read(row);
  EXPECT_TRUE(glyph_at(p.pages[0], paper.margin + 29 * 16, paper.margin, wide));
  EXPECT_TRUE(glyph_at(p.pages[0], paper.margin, paper.margin + 24, wide));
}

TEST_F(PrinterStreamTest, FormFeedsBlankPagesAndThePageLimit) {
  // A form feed goes to the next page, keeping the column; blank pages
  // between printed ones are kept, none after the last.
  Printed p = read(std::string("A\f\fB\f\f"));
  ASSERT_EQ(p.pages.size(), 3u);
  EXPECT_EQ(ink(p.pages[1]), 0);
  EXPECT_TRUE(glyph_at(p.pages[2], paper.margin + 8, paper.margin, "B"));
  EXPECT_EQ(read(std::string("\f\f")).pages.size(), 1u);  // nothing printed: one blank page

  // A stream that would print more pages than any year of drilling is
  // shown up to the limit (small pages keep the test quick).
  std::string many;
  for (size_t i = 0; i < kMaxPages + 5; ++i) many += "A\f";
  size_t pages = 0;
  const PrintedStream r = read_printer_stream(
      Bytes(many.begin(), many.end()), kit.fonts(), [&](const PrintedPage&) { ++pages; }, Paper{40, 40, 4, 0});
  EXPECT_TRUE(r.page_limit_reached);
  EXPECT_EQ(pages, kMaxPages);
  EXPECT_EQ(r.pages, kMaxPages);
}

TEST_F(PrinterStreamTest, UnknownEscapesAndControlsAreSkipped) {
  const Printed p = read(Bytes{0x1B, 'x', 0x07, 0x00, 'A', 0x8E, 0x1B, 'E', 'B'});
  EXPECT_EQ(p.cut, "");
  EXPECT_EQ(p.escapes_skipped, 2);
  EXPECT_TRUE(glyph_at(p.pages[0], paper.margin, paper.margin, "A"));
  EXPECT_TRUE(glyph_at(p.pages[0], paper.margin + 8, paper.margin, "B"));
}

TEST_F(PrinterStreamTest, CutStreamsShowWhatIsCompleteAndSaySo) {
  const struct {
    Bytes stream;
    std::string cut;
  } cases[] = {
      {{'A', 0x1B}, "an ESC sequence"},
      {{'A', 0x1B, '1'}, "ESC \"1\" (its line gap is missing)"},
      {{'A', 0x1B, 'K', 0x05}, "ESC \"K\" (its column count is missing)"},
      {{'A', 0x1B, 'K', 0x05, 0x00, 0xFF, 0x81}, "an ESC \"K\" band (2 of 5 columns)"},
      {{'A', 0xB0}, "a GB2312 character"},
      {{'A', 0x1B, 'K', 0x02, 0x00, 0xFF, 0x81}, ""},
  };
  for (const auto& c : cases) {
    const Printed p = read(c.stream);
    EXPECT_EQ(p.cut, c.cut);
    ASSERT_EQ(p.pages.size(), 1u);
    EXPECT_TRUE(glyph_at(p.pages[0], paper.margin, paper.margin, "A")) << c.cut;
  }
  // The columns that arrived are printed where the band began, beside the
  // text: 0xFF in full, 0x81 its top and bottom dot (bit 7 on top).
  const PrintedPage page = read(cases[3].stream).pages[0];
  const int x = paper.margin + 8, y = paper.margin;
  for (int k = 0; k < 8; ++k) {
    EXPECT_TRUE(page.at(x, y + k)) << k;
    EXPECT_EQ(page.at(x + 1, y + k), k == 0 || k == 7) << k;
    EXPECT_FALSE(page.at(x + 2, y + k)) << k;
  }
}

}  // namespace
}  // namespace kvr::test
