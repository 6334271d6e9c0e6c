// SPDX-License-Identifier: MIT

// Glyph sources and text placement: the 16×16 GB2312 font file, the 8×16
// ASCII glyphs, mixed strings, magnification, the small and the big font.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "shared/gb2312.h"
#include "support/kit_fixture.h"
#include "ui/big_font.h"
#include "ui/fonts.h"

namespace kvr::test {
namespace {

using ui::Fonts;

std::string font_path() { return std::string(KVR_BUILD_DATA_DIR) + "/HZK16J"; }

// Makes a file of exactly the given number of zero bytes, for tests where only the size matters. A
// size of 0 still creates the file, and the stream's destructor closes it before the caller opens
// it.
std::string temp_file(const std::string& name, size_t bytes) {
  std::string path = ::testing::TempDir() + name;
  std::ofstream out(path, std::ios::binary);
  std::vector<char> zeros(bytes, 0);
  out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
  return path;
}

// The top bit is the leftmost pixel. row must be 0..15 and col 0..7.
bool ascii_bit(uint8_t c, int row, int col) { return Fonts::ascii8x16(c)[row] & (0x80 >> col); }

// Checks that the w×16 cell at x,y shows `glyph` (rows of w/8 bytes) in fg
// and, where the glyph is clear, `bk` (or, for bk < 0, `under`).
void expect_cell(const KitFixture& f, int x, int y, const uint8_t* glyph, int w, int fg, int bk, int under = -1) {
  for (int row = 0; row < 16; ++row)
    for (int col = 0; col < w; ++col) {
      // A null glyph counts as blank. For a 16-pixel cell, row 3 and column 10 read byte 3 * 2 + 1
      // = 7 with mask 0x20.
      bool on = glyph && (glyph[row * (w / 8) + col / 8] & (0x80 >> (col & 7)));
      int want = on ? fg : (bk >= 0 ? bk : under);
      // A failed ASSERT leaves only this helper, at the first wrong pixel; the calling test goes
      // on.
      ASSERT_EQ(f.screen.at(x + col, y + row), want) << "pixel " << col << "," << row << " of the cell at " << x;
    }
}

TEST(Fonts, LoadsTheGeneratedFontAndFindsGlyphsByTheClassicLayout) {
  Fonts fonts;
  ASSERT_TRUE(fonts.load_hzk16(font_path()));
  std::ifstream in(font_path(), std::ios::binary);
  std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string shi = gb("是");
  uint8_t hi = static_cast<uint8_t>(shi[0]), lo = static_cast<uint8_t>(shi[1]);
  const uint8_t* g = fonts.hz16(hi, lo);
  ASSERT_NE(g, nullptr);
  // The file holds rows of 94 glyphs with 32 bytes each, indexed from 0xA1 in both bytes. The pair
  // 0xB0 0xA1 is at (15 * 94 + 0) * 32 = 45120.
  size_t offset = (static_cast<size_t>(hi - 0xA1) * 94 + (lo - 0xA1)) * 32;
  EXPECT_EQ(0, std::memcmp(g, file.data() + offset, 32));
  int lit = 0;
  // Matching the file is not enough, since a font file full of zeros would match too. Counting the
  // lit bits rules that out.
  for (int i = 0; i < 32; ++i) lit += __builtin_popcount(g[i]);
  EXPECT_GT(lit, 20) << "the glyph of 是 should not be blank";
}

TEST(Fonts, RefusesShortAndMissingFilesAndAcceptsLongOnes) {
  Fonts fonts;
  // One byte less than the full table must be refused, and a failed load must leave the font
  // marked as not loaded. Surplus bytes at the end, as in the long file below, do no harm.
  EXPECT_FALSE(fonts.load_hzk16(temp_file("hzk_short", Fonts::kHzk16Bytes - 1)));
  EXPECT_FALSE(fonts.hzk16_loaded());
  EXPECT_FALSE(fonts.load_hzk16(::testing::TempDir() + "no_such_font_file"));
  EXPECT_FALSE(fonts.load_hzk16(temp_file("hzk_empty", 0)));
  EXPECT_TRUE(fonts.load_hzk16(temp_file("hzk_long", Fonts::kHzk16Bytes + 100)));
  EXPECT_TRUE(fonts.hzk16_loaded());
  fonts.free_hzk16();
  EXPECT_FALSE(fonts.hzk16_loaded());
}

TEST(Fonts, PairsOutsideTheGridOrWithoutAFontHaveNoGlyph) {
  Fonts fonts;
  EXPECT_EQ(fonts.hz16(0xB0, 0xA1), nullptr);  // nothing loaded
  ASSERT_TRUE(fonts.load_hzk16(font_path()));
  // 0xA1 and 0xFE are the first and last valid values of either byte, 94 in all. The refused pairs
  // lie just one step outside them.
  EXPECT_NE(fonts.hz16(0xA1, 0xA1), nullptr);
  EXPECT_NE(fonts.hz16(0xFE, 0xFE), nullptr);
  EXPECT_EQ(fonts.hz16(0xFF, 0xA1), nullptr);
  EXPECT_EQ(fonts.hz16(0xA1, 0xFF), nullptr);
  EXPECT_EQ(fonts.hz16(0xA0, 0xA1), nullptr);
}

TEST(Fonts, AsciiGlyphsComeFromTheBuiltInTable) {
  int lit_a = 0;
  for (int row = 0; row < 16; ++row) lit_a += __builtin_popcount(Fonts::ascii8x16('A')[row]);
  EXPECT_GT(lit_a, 10);
  for (int row = 0; row < 16; ++row) {
    // Characters without strokes still need 16 readable zero bytes, because the result is indexed
    // here without a null check.
    EXPECT_EQ(Fonts::ascii8x16(' ')[row], 0);
    EXPECT_EQ(Fonts::ascii8x16(0xC8)[row], 0) << "bytes of 128 and above have no ASCII glyph";
  }
}

TEST(Fonts, TextWidthCountsPairsAsSixteenAndOtherBytesAsEight) {
  struct Case {
    std::string text;
    int width;
  } cases[] = {
      {"", 0},
      {"A", 8},
      {gb("是"), 16},
      {"A" + gb("是") + "B", 32},
      {"\xA1"
       "A",
       16},              // a high byte before ASCII is a glyph of its own
      {"\xA1", 8},       // a lone high byte at the end
      {"\xA1\xA0", 16},  // the second byte below 0xA1: two single glyphs
      {"\xFF\xFF", 16},  // a pair outside the grid still takes 16
      {gb("钻井参数显示"), 96},
  };
  // The text goes into the failure message as UTF-8, since the raw GB bytes would be unreadable
  // there.
  for (const Case& c : cases) EXPECT_EQ(Fonts::text_width(c.text), c.width) << utf8_from_gb(c.text);
}

TEST(KitText, OutxysPlacesMixedGlyphStrokesOverWhatIsThere) {
  KitFixture f;
  f.kit._Background = 7;
  // _Block counts x and width in 8-pixel columns, so this fills pixels 16 to 39. The text covers
  // 16 to 47, which puts the B over untouched 0. _Background is 7 and must not appear anywhere in
  // the cells.
  f.kit._Block(2, 10, 3, 16, 3);
  std::string text = "A" + gb("是") + "B";
  f.kit.outxys(2, 10, 4, text);
  expect_cell(f, 16, 10, Fonts::ascii8x16('A'), 8, 4, -1, 3);
  expect_cell(f, 24, 10, f.kit.fonts().hz16(static_cast<uint8_t>(text[1]), static_cast<uint8_t>(text[2])), 16, 4, -1,
              3);
  expect_cell(f, 40, 10, Fonts::ascii8x16('B'), 8, 4, -1, 0);
  EXPECT_EQ(f.screen.at(48, 10), 0) << "nothing beyond the text";
  EXPECT_EQ(f.screen.at(15, 10), 0);
  EXPECT_TRUE(f.screen.dirty);
}

TEST(KitText, PutxysUsesTheGivenGroundAndDrawxysLeavesTheGroundAlone) {
  KitFixture f;
  // Column 1 is pixel 8 here, and the foreground 14 comes before the ground 1.
  f.kit.putxys(1, 0, 14, 1, "Y");
  expect_cell(f, 8, 0, Fonts::ascii8x16('Y'), 8, 14, 1);

  f.kit._Block(0, 100, 4, 16, 3);
  // drawxys takes x in pixels, so 5 tests a glyph that straddles byte boundaries.
  f.kit.drawxys(5, 100, 12, "N");
  expect_cell(f, 5, 100, Fonts::ascii8x16('N'), 8, 12, -1, 3);
}

TEST(KitText, AHighByteNotFollowedByAnotherIsAnEightPixelGlyph) {
  KitFixture f;
  // The literal is split because the hex escape would otherwise swallow the A as another digit.
  f.kit.putxys(0, 0, 0, 9,
               "\xB0"
               "A");
  // The glyph for 0xB0 is blank, so its cell is solid ground colour. The A at pixel 8 shows that
  // the high byte did not take it as its second half.
  expect_cell(f, 0, 0, Fonts::ascii8x16(0xB0), 8, 0, 9);
  expect_cell(f, 8, 0, Fonts::ascii8x16('A'), 8, 0, 9);
}

TEST(KitText, MagnifiedTextScalesEveryPixel) {
  KitFixture f;
  // The 8×16 glyph becomes 16×48, and each screen pixel is traced back by dividing: column 5, row
  // 10 comes from glyph column 2, row 3.
  f.kit._Xtimes = 2;
  f.kit._Ytimes = 3;
  f.kit.putxystr(4, 50, 15, 0, "7");
  for (int row = 0; row < 48; ++row)
    for (int col = 0; col < 16; ++col)
      ASSERT_EQ(f.screen.at(32 + col, 50 + row), ascii_bit('7', row / 3, col / 2) ? 15 : 0) << col << "," << row;
  EXPECT_EQ(f.screen.at(48, 50), 0);

  // A ground of 6 would show up if outxystr painted it. The second count then makes sure that all
  // 768 pixels are either stroke or the old 0.
  f.kit._Background = 6;
  f.kit.outxystr(0, 200, 1, "7");
  EXPECT_EQ(f.count(0, 200, 15, 247, 6), 0) << "outxystr writes the strokes only";
  EXPECT_EQ(f.count(0, 200, 15, 247, 0) + f.count(0, 200, 15, 247, 1), 16 * 48);
}

TEST(KitText, TextIsClippedAtTheScreenEdges) {
  KitFixture f;
  // Column 79 starts at pixel 632, leaving 8 columns and 10 rows of the first glyph, hence 80
  // pixels. The second glyph lies wholly off the screen.
  f.kit.putxys(79, 470, 15, 4, gb("是是"));
  EXPECT_EQ(f.count(632, 470, 639, 479, 15) + f.count(632, 470, 639, 479, 4), 80);
  EXPECT_GT(f.count(632, 470, 639, 479, 15), 0);
  f.kit.drawxys(-4, -8, 15, "AB");
  f.kit.drawxybig(630, 470, 10, 0, "88");
  f.kit.drawxytiny(638, -3, 1, "888");
  // The calls above cross the edges at different corners. Every pixel must still hold 0 or one of
  // the colours drawn, so the five counts add up to the whole screen.
  EXPECT_EQ(f.count(0, 0, 639, 479, 15) + f.count(0, 0, 639, 479, 4) + f.count(0, 0, 639, 479, 10) +
                f.count(0, 0, 639, 479, 1) + f.count(0, 0, 639, 479, 0),
            640 * 480);
}

TEST(KitText, TinyFontUsesASixPixelPitchAndIsTransparent) {
  KitFixture f;
  f.kit._Block(0, 0, 10, 10, 15);
  f.kit.drawxytiny(2, 1, 1, "1-");
  for (int i = 0; i < 2; ++i) {
    const uint8_t* cols = Fonts::tiny5x7(static_cast<uint8_t>("1-"[i]));
    for (int c = 0; c < 6; ++c)
      for (int r = 0; r < 8; ++r) {
        // Each glyph is five column bytes with bit 0 at the top. The sixth column and eighth row
        // belong to no glyph and must keep the ground; testing c < 5 first also keeps the index
        // inside the five bytes.
        bool on = c < 5 && r < 7 && (cols[c] & (1 << r));
        ASSERT_EQ(f.screen.at(2 + 6 * i + c, 1 + r), on ? 1 : 15) << i << ":" << c << "," << r;
      }
  }
}

TEST(KitText, TinyFontDefinesWhatTheCurveLabelsNeed) {
  std::vector<std::vector<uint8_t>> seen;
  for (char ch : std::string("0123456789.-+=naifNAIF")) {
    const uint8_t* g = Fonts::tiny5x7(static_cast<uint8_t>(ch));
    std::vector<uint8_t> cols(g, g + 5);
    EXPECT_NE(cols, std::vector<uint8_t>(5, 0)) << "'" << ch << "' is blank";
    for (uint8_t col : cols) EXPECT_EQ(col & 0x80, 0) << "'" << ch << "' is taller than 7 rows";
    // Each glyph is compared with those before it, so upper and lower case must differ as well.
    for (const auto& other : seen) EXPECT_NE(cols, other) << "'" << ch << "' looks like another character";
    seen.push_back(cols);
  }
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Fonts::tiny5x7(' ')[i], 0);
    EXPECT_EQ(Fonts::tiny5x7(0xB0)[i], 0);
  }
}

TEST(KitText, BigFiguresAreOpaqueTwentyFourByFortyEight) {
  KitFixture f;
  // This paints pixels 0 to 159 in colour 5, a colour the figures do not use, so any cell pixel
  // left undrawn lowers the count of 10 and 0 below 84 * 48.
  f.kit._Block(0, 0, 20, 60, 5);
  f.kit.drawxybig(10, 5, 10, 0, "8.-x");
  // Cells at 10 (8, 24 wide), 34 ('.', 12), 46 ('-', 24), 70 ('x' blank, 24).
  EXPECT_EQ(f.count(10, 5, 93, 52, 10) + f.count(10, 5, 93, 52, 0), 84 * 48);
  EXPECT_EQ(f.count(70, 5, 93, 52, 10), 0) << "unknown characters are blank";
  EXPECT_EQ(f.count(94, 5, 120, 52, 5), 27 * 48) << "nothing beyond the last cell";
  EXPECT_EQ(f.count(34, 5, 45, 52, 10), 16) << "the dot is a 4×4 square";
  int eight = f.count(10, 5, 33, 52, 10), minus = f.count(46, 5, 69, 52, 10);
  EXPECT_GT(eight, 6 * minus);
  EXPECT_GT(minus, 30);
}

TEST(BigFont, EveryDigitHasItsOwnFigure) {
  std::vector<std::vector<bool>> figures;
  for (char c = '0'; c <= '9'; ++c) {
    EXPECT_EQ(ui::big_figure_width(c), 24);
    std::vector<bool> fig;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 24; ++x) fig.push_back(ui::big_figure_pixel(c, x, y));
    // Each figure is flattened to 24 * 48 = 1152 flags and compared with all earlier digits, so
    // two digits of the same shape fail.
    for (const auto& other : figures) EXPECT_NE(fig, other) << c;
    figures.push_back(fig);
  }
  EXPECT_EQ(ui::big_figure_width('.'), 12);
  EXPECT_EQ(ui::big_figure_width(' '), 24);
  // Figures keep a margin so that neighbouring figures do not touch.
  for (char c : std::string("0123456789-"))
    for (int y = 0; y < 48; ++y) {
      // Columns 0 and 23 both stay clear, which leaves at least two blank pixels between adjoining
      // figures.
      EXPECT_FALSE(ui::big_figure_pixel(c, 0, y));
      EXPECT_FALSE(ui::big_figure_pixel(c, 23, y));
    }
}

}  // namespace
}  // namespace kvr::test
