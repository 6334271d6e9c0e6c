// SPDX-License-Identifier: MIT

// The whole-well log's numbers: scales, the depth range and the pages.
#include "well_log/log_layout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kvr::well_log {
namespace {

// Record number `first` + i sits at index i of `records`, and record n lies at n / 10 m, so
// `first` alone sets the depth of everything in the extract.
HistoryExtract extract_of(uint32_t first, std::vector<std::array<float, kRecordFields>> records) {
  HistoryExtract e;
  e.first = first;
  e.records = std::move(records);
  return e;
}

TEST(LogLayout, NiceCeilingIsTheNextOneTwoOrFive) {
  // A value already on a step stays there, anything between goes up to the next one, and zero or
  // less falls back to 1.0, so an empty or negative track still gets a scale of some width.
  const std::pair<double, double> cases[] = {{0.3, 0.5}, {1.0, 1.0},     {1.01, 2.0}, {4.9, 5.0}, {5.2, 10.0},
                                             {37, 50},   {1234.5, 2000}, {0.0, 1.0},  {-3, 1.0},  {1e38, 1e38}};
  for (const auto& [v, want] : cases) EXPECT_DOUBLE_EQ(nice_ceiling(v), want) << v;
}

TEST(LogLayout, TheRangeIsCutToTheRecordsAndWholeMetres) {
  // Records 100 … 199: 10.0 … 19.9 m.
  const HistoryExtract e = extract_of(100, std::vector<std::array<float, kRecordFields>>(100, {1, 1, 1, 1, 1, 1}));
  std::string error;
  auto all = log_range(e, std::nullopt, std::nullopt, error);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->first, 100u);
  // The last record lies at 19.9 m, and the bottom goes out to the next whole metre, 20.0.
  EXPECT_EQ(all->last, 199u);
  EXPECT_EQ(all->top_m, 10.0);
  EXPECT_EQ(all->bottom_m, 20.0);

  auto part = log_range(e, 12.35, 15.0, error);
  ASSERT_TRUE(part);
  EXPECT_EQ(part->first, 124u);  // the first record that ended at or below 12.35 m
  // 12.35 m falls between records 123 and 124, so the first one drawn is 12.4 m down, while the
  // top goes back to the whole metre 12.0. The lower limit is inclusive: 15.0 m is record 150
  // itself.
  EXPECT_EQ(part->last, 150u);
  EXPECT_EQ(part->top_m, 12.0);
  EXPECT_EQ(part->bottom_m, 15.0);

  EXPECT_FALSE(log_range(e, 30.0, 40.0, error));
  EXPECT_NE(error.find("no record between 30.0 and 40.0 m"), std::string::npos) << error;
  EXPECT_FALSE(log_range(e, 15.0, 12.0, error));
}

TEST(LogLayout, ScalesSpanTheValuesDrawnAndSkipGaps) {
  std::vector<std::array<float, kRecordFields>> r = {
      {0.3f, 2.5f, 40.0f, 10.0f, 1200.0f, -12.0f},
      {0, 0, 0, 0, 0, 0},  // never written: counts for nothing
      {0.45f, 7.0f, 55.0f, 10.1f, 1300.0f, 80.0f},
      {NAN, 1e9f, 50.0f, 10.2f, 1250.0f, 60.0f},
  };
  const HistoryExtract e = extract_of(10, r);
  std::string error;
  // The limit of 1.2 m keeps records 10 to 12 and leaves out record 13, whose 1e9 would otherwise
  // set the gas scale.
  const auto scales = track_scales(e, *log_range(e, std::nullopt, 1.2, error));
  EXPECT_EQ(scales[0].right, 5.0);   // 0.45 min a 0.1 m is 4.5 min/m
  EXPECT_EQ(scales[1].right, 10.0);  // the gas peak of the record beyond 1.2 m is not drawn
  EXPECT_EQ(scales[2].right, 100.0);
  EXPECT_EQ(scales[3].right, 2000.0);
  // A negative value moves the left end too: -12 goes out to -20, as 80 goes out to 100 on the
  // right.
  EXPECT_EQ(scales[4].left, -20.0);
  EXPECT_EQ(scales[4].right, 100.0);
  EXPECT_FALSE(track_value(r[1], kTracks[0]));
  EXPECT_FALSE(track_value(r[3], kTracks[0]));
  EXPECT_NEAR(*track_value(r[0], kTracks[0]), 3.0, 1e-6);
}

TEST(LogLayout, ALongWellGoesOnOverPagesOfWholeTensOfMetres) {
  // Records 1 to 15000 are 0.1 to 1500.0 m, so the top rounds down to the surface.
  const HistoryExtract e = extract_of(1, std::vector<std::array<float, kRecordFields>>(15000, {1, 1, 1, 1, 1, 1}));
  std::string error;
  const auto range = *log_range(e, std::nullopt, std::nullopt, error);
  for (int scale : kScales) {
    const auto pages = page_spans(range, scale);
    ASSERT_FALSE(pages.empty());
    EXPECT_TRUE(pages.front().header);
    EXPECT_EQ(pages.front().top_m, 0.0);
    EXPECT_EQ(pages.back().bottom_m, 1500.0);
    const Geometry g;
    for (size_t i = 0; i < pages.size(); ++i) {
      if (i > 0) {
        EXPECT_FALSE(pages[i].header);
        EXPECT_EQ(pages[i].top_m, pages[i - 1].bottom_m);
      }
      // Only the last page may end off a multiple of ten, because it stops where the range does.
      if (i + 1 < pages.size()) {
        EXPECT_EQ(std::fmod(pages[i].bottom_m - pages[i].top_m, 10.0), 0.0);
      }
      const double strip = (pages[i].bottom_m - pages[i].top_m) * points_per_metre(scale);
      EXPECT_LE(strip + g.track_head_h + (pages[i].header ? g.header_h : 0.0), g.height - 2 * g.margin) << scale;
    }
  }
  // At 1:500: 110 m under the header, 130 m on each page after it.
  EXPECT_EQ(page_spans(range, 500).size(), 12u);
  // After the first 110 m, ten pages of 130 m reach 1410 m, and the twelfth holds the last 90 m.
  EXPECT_EQ(page_spans(range, 500)[1].top_m, 110.0);
  EXPECT_EQ(page_spans(range, 500)[1].bottom_m, 240.0);
}

// Each rejected byte becomes a U+FFFD of its own and reading goes on at the next byte, which is
// why the z after the stray 0xB0 survives.
TEST(LogLayout, TextThatIsNotUtf8IsShownReplaced) {
  EXPECT_EQ(readable_text("KVR-1 井"), "KVR-1 井");
  EXPECT_EQ(readable_text("a\xB0z"), "a\xEF\xBF\xBDz");                              // GB2312 half of a pair
  EXPECT_EQ(readable_text("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");                  // an overlong '/'
  EXPECT_EQ(readable_text("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate
}

}  // namespace
}  // namespace kvr::well_log
