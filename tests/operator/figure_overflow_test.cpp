// SPDX-License-Identifier: MIT

// A bad calibration table (one pulse a metre) makes the hook height some
// 28 km and the bit position −21 km: through the kvr program on the
// simulated rig, the screenshot shows both boxes with the overflow mark,
// and neither figure reaches the box beside it or the curve window.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "shared/le_bytes.h"
#include "support/big_figures.h"
#include "support/run_kvr.h"
#include "support/screen_probe.h"

namespace kvr::test {
namespace {

constexpr int kFigureColour = 10;
constexpr int kFieldW = 156;  // seven characters, one of them the decimal point

int box_x(int slot) { return 40 + 184 * (slot / 4); }
int box_y(int slot) { return 66 + 72 * (slot % 4); }

TEST(FigureOverflow, HugeFiguresStayInTheirBoxes) {
  TempDir dir;
  ASSERT_EQ(run_program(dir.path(), KVR_BINARY, {"--write-demo-setup"}).status, 0);
  std::vector<uint8_t> table(36 * 4);
  for (int k = 0; k < 36; ++k) le::put_i32(&table[4 * static_cast<size_t>(k)], k);
  write_bytes(dir / "JCBM.dat", table);
  const auto r = run_kvr(dir.path(), "3 screenshot s.png\n3 dump d.json\n3.1 end\n", {"--rig", "drilling"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto d = read_json(dir / "d.json");
  ASSERT_GT(d["YYY"][6].get<double>(), 10000.0) << "the hook height must be too long for its box";
  ASSERT_LT(d["YYY"][2].get<double>(), -1000.0) << "and so must the bit position";

  const IndexedPng img = read_png(dir / "s.png");
  ASSERT_FALSE(img.pixels.empty());
  // Slots of the first display set: 0 hole depth, 2 bit position, 6 gas, 7 hook height.
  EXPECT_EQ(read_big_figures(img, box_x(7), box_y(7), kFieldW, kFigureColour), "----.--");
  EXPECT_EQ(read_big_figures(img, box_x(2), box_y(2), kFieldW, kFigureColour), "----.--");
  // The gas figure beside the hook height is whole (the panel shows it as
  // of its last refresh, a little before the dump).
  const std::string gas = read_big_figures(img, box_x(6), box_y(6), kFieldW, kFigureColour);
  EXPECT_TRUE(std::regex_match(gas, std::regex(" *[0-9]+\\.[0-9][0-9]"))) << gas;
  EXPECT_NEAR(std::stod(gas), d["YYY"][5].get<double>(), 0.1);
  // No figure pixel between the two columns of boxes or right of the panel
  // (the curve window).
  EXPECT_EQ(count(img, 208, 66, 223, 353, kFigureColour), 0);
  EXPECT_EQ(count(img, 392, 66, 639, 353, kFigureColour), 0);
}

// Drilling times far beyond the field of the curve's depth labels, in the
// history the curve window shows at 1500 m: the labels show the overflow
// mark inside the window, and every pixel outside it is what the same run
// shows with the history as the demo set-up wrote it.
TEST(FigureOverflow, CurveLabelsStayInTheCurveWindow) {
  auto run = [](const std::filesystem::path& dir, bool huge) {
    EXPECT_EQ(run_program(dir, KVR_BINARY, {"--write-demo-setup"}).status, 0);
    if (huge) {
      // Field 0 of the first record of three intervals that carry the
      // window's labels (records 14800, 14850, 14900; not 14950, which the
      // lag depth reaches back to at start-up).
      std::vector<uint8_t> history = read_bytes(dir / "hsdata.dat");
      const std::pair<size_t, float> put[] = {{14800, 3e38f}, {14850, -3e38f}, {14900, 9e9f}};
      for (auto [j, v] : put) le::put_f32(&history[24 * j], v);
      write_bytes(dir / "hsdata.dat", history);
    }
    const auto r = run_kvr(dir, "3 screenshot s.png\n3.1 end\n");
    EXPECT_EQ(r.status, 0) << r.err;
    return read_png(dir / "s.png");
  };
  TempDir plain_dir, huge_dir;
  const IndexedPng plain = run(plain_dir.path(), false);
  const IndexedPng huge = run(huge_dir.path(), true);
  ASSERT_FALSE(plain.pixels.empty());
  ASSERT_FALSE(huge.pixels.empty());

  // The window: x 408 … 607, y 92 … 343.
  long outside = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if ((x < 408 || x > 607 || y < 92 || y > 343) && plain.at(x, y) != huge.at(x, y)) ++outside;
  EXPECT_EQ(outside, 0) << "pixels outside the curve window that the labels changed";
  // The labels themselves did change (rows 42, 92 and 142 of the window).
  for (int row : {42, 92, 142})
    EXPECT_FALSE(same_area(plain, huge, 416, 98 + row, 607, 104 + row)) << "the label of row " << row;
}

}  // namespace
}  // namespace kvr::test
