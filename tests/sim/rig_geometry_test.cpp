// SPDX-License-Identifier: MIT

// The drum model, and the instrument's calibration of it.
#include "sim/rig_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "acquisition/auto_calibration.h"

namespace kvr::sim {
namespace {

RigGeometry textbook_drum() {
  RigGeometry g;
  g.drum_diameter_mm = 500;
  g.drum_length_mm = 1000;
  g.line_diameter_mm = 25;
  g.lines_strung = 10;
  g.encoder_resolution = 600;
  g.wrap_count = 0;
  return g;
}

TEST(RigGeometry, HeightAndPulsesAreInverseAcrossLayers) {
  const RigGeometry g;  // the simulator's own drawworks
  for (double h : {-3.0, -0.5, 0.0, 0.001, 1.0, 7.25, 12.0, 20.0, 34.9}) {
    EXPECT_NEAR(g.hook_height_m(g.pulses_at_height(h)), h, 1e-9) << h;
  }
  // The travel per pulse grows from layer to layer.
  const double per_layer_pulses = g.wraps_per_layer() * g.encoder_resolution;
  const double first = g.hook_height_m(1.0);
  const double later = g.hook_height_m(3 * per_layer_pulses + 1) - g.hook_height_m(3 * per_layer_pulses);
  EXPECT_GT(later, first * 1.05);
}

// The instrument's automatic calibration of the simulated drum: its entries
// stand where the simulator's drum puts the whole metres.
TEST(RigGeometry, TableEntriesStandWhereTheDrumSaysTheMetresAre) {
  for (const RigGeometry& g : {RigGeometry{}, textbook_drum()}) {
    const DrumLine drum{g.drum_diameter_mm, g.drum_length_mm,     g.line_diameter_mm,
                        g.lines_strung,     g.encoder_resolution, g.wrap_count};
    const auto table = auto_adj_table(drum);
    ASSERT_TRUE(table.has_value());
    const double pulse_m = g.hook_height_m(1.0);
    for (int m = 1; m < 36; ++m) {
      // Entry m is the pulse during which the travel reaches m metres.
      EXPECT_NEAR(g.hook_height_m((*table)[m]), m, 2.5 * pulse_m) << "metre " << m;
    }
  }
}

}  // namespace
}  // namespace kvr::sim
