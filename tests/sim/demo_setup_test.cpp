// SPDX-License-Identifier: MIT

// The demo set-up files: an instrument that loads them is set for the rig.
#include "sim/demo_setup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "acquisition/auto_calibration.h"
#include "settings/calibration_file.h"
#include "settings/off_bottom_load.h"
#include "settings/parameter_file.h"

namespace kvr::sim {
namespace {

namespace fs = std::filesystem;

class DemoSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kvr_demo_setup_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(DemoSetup, WritesParametersAndTableThatLoadBack) {
  const RigConfig config;
  ASSERT_TRUE(write_demo_setup(dir_, config));
  EXPECT_EQ(fs::file_size(dir_ / "system.dat"), 192u);
  EXPECT_EQ(fs::file_size(dir_ / "JCBM.dat"), 144u);

  State st;
  load_parameters(st, dir_);
  load_JCBM(st, dir_);
  update_XXX9(st);
  const RigGeometry& g = config.geometry;
  EXPECT_EQ(st.XXX[xxx::kDrumDiameter], g.drum_diameter_mm);
  EXPECT_EQ(st.XXX[xxx::kDrumLength], g.drum_length_mm);
  EXPECT_EQ(st.XXX[xxx::kLineDiameter], g.line_diameter_mm);
  EXPECT_EQ(st.XXX[xxx::kLinesStrung], g.lines_strung);
  EXPECT_EQ(st.XXX[xxx::kEncoderResolution], g.encoder_resolution);
  EXPECT_EQ(st.XXX[xxx::kWrapCount], g.wrap_count);
  EXPECT_EQ(st.XXX[xxx::kDrawworksDirection], 1.0f);
  EXPECT_EQ(st.XXX[xxx::kLagTime], static_cast<float>(config.lag_time_min));
  EXPECT_EQ(st.XXX[xxx::kAutoSwitch], 1.0f);
  EXPECT_EQ(st.XXX[xxx::kThermalSensor], 0.0f);
  EXPECT_EQ(st.XXX9, 10);
  for (int row = 0; row < 5; ++row) EXPECT_EQ(st.AD[row], State().AD[row]) << "sensor row " << row;
  EXPECT_EQ(st.JCBM, *auto_adj_table(DrumLine::of(st)));

  // The string weight of the rig at its starting depth, so that the demo
  // drills with a weight on bit from the start.
  EXPECT_EQ(fs::file_size(dir_ / "xzload.dat"), 4u);
  const auto string_weight = OffBottomLoadFile(dir_).load();
  ASSERT_TRUE(string_weight);
  EXPECT_FLOAT_EQ(*string_weight, static_cast<float>(RigModel::empty_hook_load_kN() +
                                                     RigModel::string_weight_kN(config.start_depth_m)));
}

// The alarm rows fit the simulated rig: the gas limit lies above the
// background of every layer (0.20–0.42 %) and below the highest shows
// (peaks up to 3.4 % over it), the weight-on-bit limit above the heaviest
// weight the driller puts on (150 kN), and the returns limits about the
// pumps' 62 % wider than a tenth of it either way.
TEST_F(DemoSetup, AlarmLimitsFitTheRig) {
  State st;
  ASSERT_TRUE(apply_demo_setup(st, RigConfig()));
  EXPECT_GT(st.AD[ad::kGasAlarm][ad::kUpper], 0.42f);
  EXPECT_LT(st.AD[ad::kGasAlarm][ad::kUpper], 3.4f);
  EXPECT_GT(st.AD[ad::kWeightOnBitAlarm][ad::kUpper], 150.0f);
  EXPECT_GT(st.AD[ad::kReturnMudAlarm][ad::kUpper], 62.0f * 1.1f);
  EXPECT_LT(st.AD[ad::kReturnMudAlarm][ad::kLower], 62.0f * 0.9f);
  for (int row : {ad::kGasAlarm, ad::kWeightOnBitAlarm, ad::kReturnMudAlarm}) {
    EXPECT_GE(st.AD[row][ad::kUpper], st.AD[row][ad::kLower]) << "row " << row;
    EXPECT_EQ(st.AD[row][ad::kZero], State().AD[row][ad::kZero]) << "row " << row;
  }
}

TEST_F(DemoSetup, ThresholdsSeparateTheRigsStates) {
  const RigConfig config;
  State st;
  ASSERT_TRUE(apply_demo_setup(st, config));
  const double empty = RigModel::empty_hook_load_kN();
  const double drilling = empty + RigModel::string_weight_kN(config.start_depth_m) - 150.0;  // heaviest weight on bit
  EXPECT_LT(empty, st.XXX[xxx::kHookLoadLower]);
  EXPECT_LT(st.XXX[xxx::kHookLoadLower], st.XXX[xxx::kHookLoadUpper]);
  EXPECT_LT(st.XXX[xxx::kHookLoadUpper], drilling);
  EXPECT_LT(st.XXX[xxx::kPumpOnLower], st.XXX[xxx::kPumpOnUpper]);
  EXPECT_LT(st.XXX[xxx::kPumpOnUpper], 62.0f) << "the pumps' return flow is above the pump-on threshold";
  EXPECT_LT(st.XXX[xxx::kBitBounce], 0.3f) << "the off-bottom load window lies outside the drilling band";
}

TEST_F(DemoSetup, GeometryWithoutATableWritesNothing) {
  RigConfig config;
  config.geometry.line_diameter_mm = 0;
  EXPECT_FALSE(write_demo_setup(dir_, config));
  EXPECT_FALSE(fs::exists(dir_ / "system.dat"));
  EXPECT_FALSE(fs::exists(dir_ / "JCBM.dat"));
  EXPECT_FALSE(fs::exists(dir_ / "xzload.dat"));
}

}  // namespace
}  // namespace kvr::sim
