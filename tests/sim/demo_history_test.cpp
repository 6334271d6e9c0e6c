// SPDX-License-Identifier: MIT

// The pre-drilled history of a demo instrument: laid out as the
// instrument's own files, a record for every step down to the starting
// depth, and lag depths that trail by the lag time.
#include "sim/demo_history.h"

#include <gtest/gtest.h>

#include "history/history_record.h"
#include "shared/le_bytes.h"
#include "support/run_kvr.h"

namespace kvr::sim {
namespace {

TEST(DemoHistory, RecordsDownToTheStartingDepthWithTrailingLagDepths) {
  test::TempDir dir;
  RigConfig config;
  config.start_depth_m = 300.0;
  config.lag_time_min = 20.0;
  ASSERT_TRUE(write_demo_history(dir.path(), config));
  const auto records = test::read_bytes(dir / kHistoryFileName);
  const auto stops = test::read_bytes(dir / kStopTimeFileName);
  ASSERT_EQ(records.size(), 1440000u);
  ASSERT_EQ(stops.size(), 240000u);
  auto field = [&](uint32_t j, int k) { return le::get_f32(&records[j * kRecordBytes + 4 * k]); };

  double pumped_min = 0.0;
  for (uint32_t j = 1; j <= 3000; ++j) {
    ASSERT_GT(field(j, 0), 0.0f) << j;
    pumped_min += field(j, 0) + le::get_f32(&stops[4 * j]);
    const float lag_m = field(j, 3);
    ASSERT_LE(lag_m, j / 10.0f) << j;
    // The returns of the lag depth left the bit about one lag time ago.
    if (pumped_min > 2 * config.lag_time_min) {
      double since = 0.0;
      for (uint32_t i = j; i > static_cast<uint32_t>(lag_m * 10.0f + 0.5f) + 1; --i)
        since += field(i, 0) + le::get_f32(&stops[4 * i]);
      EXPECT_LE(since, config.lag_time_min + 0.01) << j;
      EXPECT_GT(since + field(j, 0) + 7.0, config.lag_time_min) << j;
    }
  }
  for (int k = 0; k < 6; ++k) EXPECT_EQ(field(3001, k), 0.0f);
  EXPECT_EQ(field(0, 0), 0.0f);
}

}  // namespace
}  // namespace kvr::sim
