// SPDX-License-Identifier: MIT

// The kvr program from outside: start screen, ending, fatal start-up cases,
// the palette file, options and scripts.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/png_reader.h"
#include "support/run_kvr.h"
#include "support/screen_probe.h"

namespace kvr {
namespace {

using test::read_png;
using test::run_kvr;
using test::TempDir;

// The start screen's ground: colour 7, and inside the frame (8, 8, 624 ×
// 464) dots of colour 15 where rows and columns 0, 3, 5, 7 of each 8×8 cell
// cross.
int ground_at(int x, int y) {
  auto dot = [](int v) { return v == 0 || v == 3 || v == 5 || v == 7; };
  const bool in_frame = x >= 8 && x < 632 && y >= 8 && y < 472;
  return in_frame && dot((x - 8) % 8) && dot((y - 8) % 8) ? 15 : 7;
}

TEST(Spine, StartScreenToThePixelAndRightClickEnds) {
  TempDir dir;
  auto r = run_kvr(dir.path(), "0.5 screenshot start.png\n1 click 300 200 right\n");
  ASSERT_EQ(r.status, 0) << r.err;
  test::IndexedPng img = read_png(dir / "start.png");
  ASSERT_EQ(img.width, 640);
  ASSERT_EQ(img.height, 480);
  auto px = [&](int x, int y) { return img.at(x, y); };
  // Every pixel that no element of the start screen covers is the ground:
  // colour 7, with the dots of colour 15 inside the frame.
  struct Rect {
    int x, y, w, h;
  };
  const Rect covered[] = {
      {16, 360, 608, 94},      // menu panel
      {408, 14, 136, 30},      // date box
      {544, 14, 80, 30},       // time box
      {408, 44, 216, 48},      // lamp box
      {408, 92, 200, 252},     // curve window
      {608, 92, 16, 268},      // vertical scroll bar
      {408, 344, 200, 16},     // horizontal scroll bar
      {16, 14, 392, 346},      // measurement panel
      {520, 455, 13 * 8, 16},  // version text "版本:KVR-2.01"
  };
  int ground_checked = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      bool inside = false;
      for (const Rect& r : covered) inside = inside || (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h);
      if (inside) continue;
      ASSERT_EQ(px(x, y), ground_at(x, y)) << "ground at " << x << "," << y;
      ++ground_checked;
    }
  EXPECT_GT(ground_checked, 20000);
  // The version text is drawn in strokes of colour 4 over the dotted ground.
  for (int y = 455; y < 471; ++y)
    for (int x = 520; x < 520 + 13 * 8; ++x) {
      ASSERT_TRUE(px(x, y) == 4 || px(x, y) == ground_at(x, y)) << "version text at " << x << "," << y;
    }
  // Panel boxes are white inside (the time box, right of the clock text).
  EXPECT_EQ(px(620, 40), 15);
  EXPECT_EQ(px(410, 60), 15);  // lamp box, left of the first label
  // Lamp labels in colour 1 at x 416, 488, 560, rows y 50 and 70.
  for (int i = 0; i < 6; ++i) {
    int x = (52 + 9 * (i % 3)) * 8, y = 50 + 20 * (i / 3);
    int blue = 0;
    for (int yy = y; yy < y + 16; ++yy)
      for (int xx = x; xx < x + 32; ++xx) blue += px(xx, yy) == 1;
    EXPECT_GT(blue, 20) << "lamp label " << i;
  }
  // The version text in colour 4 from column 65, y 455.
  int red = 0;
  for (int y = 455; y < 471; ++y)
    for (int x = 520; x < 632; ++x) red += px(x, y) == 4;
  EXPECT_GT(red, 40);
  // The standard palette: index 7 light grey, 15 white, 4 red.
  EXPECT_EQ(img.palette[7][0], 0xAA);
  EXPECT_EQ(img.palette[15][0], 0xFF);
  EXPECT_EQ(img.palette[4][0], 0xAA);
  EXPECT_EQ(img.palette[4][1], 0x00);
}

TEST(Spine, MissingFontIsFatal) {
  TempDir dir;
  // A copy of the program away from its data directory, with no font on PATH.
  std::filesystem::copy_file(KVR_BINARY, dir / "kvr");
  auto r = test::run_program(dir.path(), (dir / "kvr").string(),
                             {"--display", "headless", "--clock", "virtual", "--rig", "none"}, 30);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("\n\n\nCan't open file HZK16J !!\n\n\n"), std::string::npos) << r.err;
}

TEST(Spine, PaletteFileCases) {
  // Full file: every colour as given. Short file: colours not covered are black.
  TempDir full, shorter;
  std::vector<uint8_t> plt(51);
  for (size_t i = 0; i < plt.size(); ++i) plt[i] = static_cast<uint8_t>(i + 1);
  test::write_bytes(full / "grelwin.plt", plt);
  test::write_bytes(shorter / "grelwin.plt", std::vector<uint8_t>(plt.begin(), plt.begin() + 10));
  for (auto* d : {&full, &shorter}) {
    auto r = run_kvr(d->path(), "0.2 screenshot s.png\n0.3 end\n");
    ASSERT_EQ(r.status, 0) << r.err;
  }
  auto a = read_png(full / "s.png");
  auto expand = [](int v) { return (v << 2) | (v >> 4); };
  EXPECT_EQ(a.palette[0][0], expand(1));
  EXPECT_EQ(a.palette[15][2], expand(48));
  auto b = read_png(shorter / "s.png");
  EXPECT_EQ(b.palette[3][0], expand(10));  // byte 9 is colour 3's red
  EXPECT_EQ(b.palette[3][1], 0);
  EXPECT_EQ(b.palette[7][0], 0);
  EXPECT_EQ(b.palette[15][0], 0);
}

TEST(Spine, BadOptionsAndScriptsGiveOneLineAndFail) {
  TempDir dir;
  auto r = test::run_program(dir.path(), KVR_BINARY, {"--display", "vga"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--display"), std::string::npos);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);

  r = run_kvr(dir.path(), "0 screenshot a.png\n# comment\n1 wobble 3\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("run.txt:3:"), std::string::npos) << r.err;

  r = run_kvr(dir.path(), "1 key NoSuchKey\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("run.txt:1:"), std::string::npos) << r.err;
}

TEST(Spine, HelpAndVersion) {
  TempDir dir;
  auto h = test::run_program(dir.path(), KVR_BINARY, {"--help"});
  EXPECT_EQ(h.status, 0);
  EXPECT_NE(h.out.find("--display"), std::string::npos);
  auto v = test::run_program(dir.path(), KVR_BINARY, {"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_NE(v.out.find("2.01"), std::string::npos);
}

TEST(Spine, DumpHasTheSharedState) {
  TempDir dir;
  auto r = run_kvr(dir.path(), "0.2 dump s.json\n1.2 dump t.json\n1.3 end\n");
  ASSERT_EQ(r.status, 0) << r.err;
  auto j = test::read_json(dir / "s.json");
  // The poll passes since start: a hundred per second of the virtual clock.
  EXPECT_GE(j["passes"].get<long>(), 20);
  EXPECT_EQ(test::read_json(dir / "t.json")["passes"].get<long>() - j["passes"].get<long>(), 100);
  EXPECT_EQ(j["YYY"].size(), 17u);
  EXPECT_EQ(j["XXX"].size(), 24u);
  EXPECT_EQ(j["AD"].size(), 8u);
  EXPECT_EQ(j["JCBM"].size(), 36u);
  EXPECT_EQ(j["XXX9"], 10);
  EXPECT_EQ(j["DELAYTIME"], 100);
  EXPECT_FLOAT_EQ(j["AD"][0][2].get<float>(), 0.26f);
}

}  // namespace
}  // namespace kvr
