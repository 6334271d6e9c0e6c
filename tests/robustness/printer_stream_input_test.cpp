// SPDX-License-Identifier: MIT

// What kvr-prn reads from outside: a stream that feeds millions of lines
// at the widest line gap, far past the bottom of the page, neither runs the
// print line's position out of range nor loses the text that follows; it
// starts the next page, as a shorter run of line feeds does.
#include <gtest/gtest.h>

#include "printing/printer_stream.h"
#include "ui/fonts.h"

namespace kvr {
namespace {

TEST(PrinterStreamInput, MillionsOfLineFeedsEndTheirPageOnly) {
  const ui::Fonts fonts;
  for (size_t feeds : {size_t{60}, size_t{8'000'000}}) {
    std::vector<uint8_t> stream = {0x1B, '1', 255};  // a line gap of 255 dots
    stream.insert(stream.end(), feeds, '\n');
    stream.push_back('A');
    std::vector<PrintedPage> pages;
    const PrintedStream r = read_printer_stream(stream, fonts, [&](const PrintedPage& p) { pages.push_back(p); });
    ASSERT_EQ(r.pages, 2u) << feeds << " line feeds: the page they fed past, and the next";
    EXPECT_TRUE(r.cut.empty());
    const Paper paper;
    int dots = 0;
    for (int y = paper.margin; y < paper.margin + 16; ++y)
      for (int x = paper.margin; x < paper.margin + 8; ++x) dots += pages[1].at(x, y);
    EXPECT_GT(dots, 10) << "'A' at the top of the second page";
  }
}

}  // namespace
}  // namespace kvr
