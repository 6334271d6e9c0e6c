// The drum model and the calibration table computed from it.
#include "sim/rig_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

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

TEST(RigGeometry, CalibrationWalkMatchesTheWorkedExample) {
  const RigGeometry g = textbook_drum();
  EXPECT_EQ(g.wraps_per_layer(), 40);
  const auto table = g.calibration_table();
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ((*table)[0], 0);
  EXPECT_EQ((*table)[1], 3637);  // 1000 mm / 0.27489 mm per pulse, counted from 0
  for (size_t m = 1; m < 36; ++m) EXPECT_GT((*table)[m], (*table)[m - 1]) << m;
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

TEST(RigGeometry, TableEntriesStandWhereTheDrumSaysTheMetresAre) {
  for (const RigGeometry& g : {RigGeometry{}, textbook_drum()}) {
    const auto table = g.calibration_table();
    ASSERT_TRUE(table.has_value());
    const double pulse_m = g.hook_height_m(1.0);
    for (int m = 1; m < 36; ++m) {
      // Entry m is the pulse during which the travel reaches m metres.
      EXPECT_NEAR(g.hook_height_m((*table)[m]), m, 2.5 * pulse_m) << "metre " << m;
    }
  }
}

TEST(RigGeometry, ImpossibleParametersGiveNoTable) {
  struct Case {
    const char* what;
    void (*spoil)(RigGeometry&);
  };
  const Case cases[] = {
      {"no line diameter", [](RigGeometry& g) { g.line_diameter_mm = 0; }},
      {"no drum length", [](RigGeometry& g) { g.drum_length_mm = 1e-8f; }},
      {"no lines strung", [](RigGeometry& g) { g.lines_strung = 0; }},
      {"no resolution", [](RigGeometry& g) { g.encoder_resolution = 0; }},
      {"negative resolution", [](RigGeometry& g) { g.encoder_resolution = -600; }},
      {"negative lines", [](RigGeometry& g) { g.lines_strung = -10; }},
      {"drum shorter than a line", [](RigGeometry& g) { g.drum_length_mm = 20; }},
      {"a metre per pulse",
       [](RigGeometry& g) {
         g.encoder_resolution = 0.5f;
         g.lines_strung = 1;
       }},
  };
  for (const Case& c : cases) {
    RigGeometry g;
    c.spoil(g);
    EXPECT_FALSE(g.calibration_table().has_value()) << c.what;
  }
}

}  // namespace
}  // namespace kvr::sim
