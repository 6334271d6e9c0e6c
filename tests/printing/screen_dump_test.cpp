// SPDX-License-Identifier: MIT

// The curve dump: size, band order, bit order and which colours print.
#include "printing/screen_dump.h"

#include <gtest/gtest.h>

#include "support/kit_fixture.h"
#include "support/recording_printer.h"

namespace kvr::test {
namespace {

constexpr int kX1 = 408, kY1 = 92, kX2 = 624, kY2 = 359;
constexpr int kColumns = kX2 - kX1 + 1;  // 217
constexpr int kBands = 34;
constexpr size_t kBandBytes = 4 + kColumns;

struct ScreenDumpTest : ::testing::Test, KitFixture {
  ScreenDumpTest() {
    // A ground of colour 15, as the curve window has.
    for (int y = 0; y < Screen::kHeight; ++y)
      for (int x = 0; x < Screen::kWidth; ++x) kit._PutPixel(x, y, 15);
  }
  // The column byte of band b (0 = the first sent) at screen column x.
  uint8_t column(int b, int x) const { return port.bytes[kBandBytes * b + 4 + (x - kX1)]; }
  void dump(unsigned palette = 1) { print_screen(printer, kit, kX1, kY1, kX2, kY2, 1, palette); }

  RecordingPrinter port;
  int panel_updates = 0;
  Printer printer{port, PrinterHooks{{}, {}, [this] { ++panel_updates; }}};
};

TEST_F(ScreenDumpTest, CurveWindowIs34BandsFromTheBottomUp) {
  kit._PutPixel(410, 359, 0);  // bottom row of the first band: bit 0
  kit._PutPixel(411, 352, 0);  // top row of the first band: bit 7
  kit._PutPixel(412, 351, 0);  // bottom row of the second band
  kit._PutPixel(413, 92, 0);   // top of the rectangle: the last band, bit 3
  kit._PutPixel(624, 95, 0);   // the last band's lowest row, last column
  kit._PutPixel(625, 95, 0);   // outside the rectangle
  kit._PutPixel(413, 91, 0);   // above it
  dump();
  ASSERT_EQ(port.bytes.size(), 7514u);
  for (int b = 0; b < kBands; ++b) {
    const uint8_t* head = &port.bytes[kBandBytes * b];
    EXPECT_EQ(head[0], 0x1B);
    EXPECT_EQ(head[1], 'K');
    EXPECT_EQ(head[2], 0xD9);
    EXPECT_EQ(head[3], 0x00);
  }
  EXPECT_EQ(column(0, 410), 0x01);
  EXPECT_EQ(column(0, 411), 0x80);
  EXPECT_EQ(column(1, 412), 0x01);
  EXPECT_EQ(column(33, 413), 0x08);  // rows 92…95 are bits 3…0; bits 4…7 lie above the rectangle
  EXPECT_EQ(column(33, 624), 0x01);
  int dots = 0;
  for (int b = 0; b < kBands; ++b)
    for (int x = kX1; x <= kX2; ++x) dots += __builtin_popcount(column(b, x));
  EXPECT_EQ(dots, 5);
  EXPECT_EQ(panel_updates, kBands);
  EXPECT_EQ(port.jobs_ended, 1);
}

TEST_F(ScreenDumpTest, ColoursBelowSevenPrintAndPaletteZeroPrintsNothing) {
  for (int c = 0; c < 16; ++c) kit._PutPixel(kX1 + c, kY2, c);
  dump();
  for (int c = 0; c < 16; ++c) EXPECT_EQ(column(0, kX1 + c), c < 7 ? 0x01 : 0x00) << "colour " << c;

  port.bytes.clear();
  dump(0);
  ASSERT_EQ(port.bytes.size(), 7514u);
  for (int b = 0; b < kBands; ++b)
    for (int x = kX1; x <= kX2; ++x) ASSERT_EQ(column(b, x), 0) << "band " << b << " x " << x;
}

}  // namespace
}  // namespace kvr::test
