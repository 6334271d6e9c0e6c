// SPDX-License-Identifier: MIT

// The rig's codes come back as its values through the instrument's scaling.
#include "sim/sensor_codes.h"

#include <gtest/gtest.h>

#include "acquisition/sampling.h"
#include "shared/state.h"

namespace kvr::sim {
namespace {

TEST(SensorCodes, InstrumentScalingGivesTheValueBackToOneCode) {
  const State st;
  struct Case {
    int row;
    double value;
  };
  // Hook load, return flow, both gas sensors (with their zero offsets).
  const Case cases[] = {{3, 0.0},  {3, 180.0}, {3, 655.3}, {3, 3999.0}, {4, 0.0},  {4, 62.0}, {4, 99.5},
                        {0, 0.26}, {0, 0.31},  {0, 3.7},   {1, 1.2},    {1, 0.35}, {1, 42.0}};
  for (const Case& c : cases) {
    const auto& row = st.AD[static_cast<size_t>(c.row)];
    const uint16_t code = code_for_value(c.value, row);
    const double one_code = (row[0] - row[1]) / 2048.0;
    EXPECT_NEAR(Sampler::scale(st, c.row, code), c.value, one_code / 2 + 1e-4)
        << "row " << c.row << " value " << c.value;
  }
}

TEST(SensorCodes, ValuesBeyondTheConverterClip) {
  const State st;
  EXPECT_EQ(code_for_value(5000.0, st.AD[ad::kHookLoadSensor]), 0);      // above the range: code 0
  EXPECT_EQ(code_for_value(-5000.0, st.AD[ad::kHookLoadSensor]), 4095);  // far below: full scale
  EXPECT_EQ(code_for_value(0.0, st.AD[ad::kHookLoadSensor]), 2048);
  EXPECT_EQ(code_for_value(1.0, {7.0f, 7.0f, 0.0f}), 2048);  // a range of no width
}

}  // namespace
}  // namespace kvr::sim
