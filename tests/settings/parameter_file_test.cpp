// SPDX-License-Identifier: MIT

// "system.dat": missing, short and whole files, the round trip, XXX9.
#include "settings/parameter_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "shared/le_bytes.h"
#include "support/run_kvr.h"

namespace kvr {
namespace {

// Loads, saves and reloads the 24 floats of XXX and the 24 of AD, which lie in the file in that
// order, and derives XXX9 from the drilling interval. Loading writes over the values a State is
// built with, so whatever the file does not reach keeps its earlier value.
TEST(ParameterFile, MissingFileLeavesTheBuiltInValues) {
  test::TempDir dir;
  State st;
  load_parameters(st, dir.path());
  update_XXX9(st);
  for (size_t i = 0; i < st.XXX.size(); ++i) EXPECT_EQ(st.XXX[i], i == 8 ? 1.0f : 0.0f) << i;
  EXPECT_EQ(st.AD[3][0], 4000.0f);
  EXPECT_EQ(st.XXX9, 10);
}

TEST(ParameterFile, ShortFileOverwritesOnlyWhatItHolds) {
  test::TempDir dir;
  // 96 bytes fill XXX; the other 6 make one and a half cells of AD.
  std::vector<uint8_t> bytes(96 + 6);
  for (size_t i = 0; i < 24; ++i) le::put_f32(&bytes[i * 4], static_cast<float>(i) + 0.5f);
  le::put_f32(&bytes[96], 77.0f);  // AD[0][0], whole
  bytes[100] = 0xAA;               // half of AD[0][1]: only its low bytes change
  bytes[101] = 0xBB;
  test::write_bytes(dir / "system.dat", bytes);
  State st;
  // 1.0f is 00 00 80 3F in the file's order, so the cell must end up as AA BB 80 3F.
  st.AD[0][1] = 1.0f;
  load_parameters(st, dir.path());
  EXPECT_EQ(st.XXX[23], 23.5f);
  EXPECT_EQ(st.AD[0][0], 77.0f);
  uint8_t cell[4];
  le::put_f32(cell, 1.0f);
  cell[0] = 0xAA;
  cell[1] = 0xBB;
  EXPECT_EQ(st.AD[0][1], le::get_f32(cell));
  EXPECT_EQ(st.AD[0][2], 0.26f);
  EXPECT_EQ(st.AD[7][0], 90.0f);
}

TEST(ParameterFile, SaveThenLoadIsBitForBit) {
  test::TempDir dir;
  State a;
  for (size_t i = 0; i < 24; ++i) a.XXX[i] = static_cast<float>(i) * 1.25f - 3.0f;
  a.XXX[xxx::kDrawworksDirection] = -1.0f;  // a drawworks direction, as the editor allows
  a.XXX[21] = std::numeric_limits<float>::quiet_NaN();
  a.AD[5][2] = -0.125f;
  ASSERT_TRUE(save_parameters(a, dir.path()));
  EXPECT_EQ(std::filesystem::file_size(dir / "system.dat"), 192u);
  State b;
  load_parameters(b, dir.path());
  // Compared as bytes because the NaN in XXX[21] is not equal to itself.
  EXPECT_EQ(std::memcmp(a.XXX.data(), b.XXX.data(), sizeof a.XXX), 0);
  EXPECT_EQ(std::memcmp(a.AD.data(), b.AD.data(), sizeof a.AD), 0);
}

TEST(ParameterFile, DrawworksDirectionIsReadByItsSign) {
  // Only values below zero read as -1. Negative zero and NaN read as 1, so the sign bit alone does
  // not decide.
  const struct {
    float stored;
    float read;
  } cases[] = {{1.0f, 1.0f}, {-1.0f, -1.0f},    {10000.0f, 1.0f}, {1e9f, 1.0f},
               {0.0f, 1.0f}, {-0.0f, 1.0f},     {INFINITY, 1.0f}, {-INFINITY, -1.0f},
               {NAN, 1.0f},  {-3.4e38f, -1.0f}, {-0.25f, -1.0f},  {0.5f, 1.0f}};
  for (const auto& c : cases) {
    test::TempDir dir;
    State st;
    st.XXX[xxx::kDrawworksDirection] = c.stored;
    ASSERT_TRUE(save_parameters(st, dir.path()));
    State loaded;
    load_parameters(loaded, dir.path());
    EXPECT_EQ(loaded.XXX[xxx::kDrawworksDirection], c.read) << c.stored;
  }
}

TEST(ParameterFile, IntervalInRecordsTruncates) {
  // Ten records to the metre, cut to a whole number, with 10 in place of a result of 0: 0.05 m
  // gives 0 and so 10. 0.7f lies just under 0.7, and its product 6.9999999 becomes 6; multiplied
  // in float it would round up to 7.
  struct Case {
    float metres;
    uint16_t records;
  } cases[] = {{1.0f, 10}, {0.5f, 5}, {0.05f, 10}, {0.0f, 10}, {0.7f, 6}, {2.5f, 25}};
  for (const Case& c : cases) {
    State st;
    st.XXX[xxx::kDrillingInterval] = c.metres;
    update_XXX9(st);
    EXPECT_EQ(st.XXX9, c.records) << c.metres;
  }
}

}  // namespace
}  // namespace kvr
