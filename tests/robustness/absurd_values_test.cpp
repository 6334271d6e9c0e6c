// SPDX-License-Identifier: MIT

// Valid but absurd values in the files a rig PC keeps: NaN, infinities and
// 1e38 in every parameter and range, a calibration table that decreases, a
// stored hole depth of −1. The instrument on the simulated rig starts on
// them and keeps running; the readers take the values as they stand
// (nothing is "corrected" behind the operator's back, save the drawworks
// direction, which counts by its sign alone), no file is damaged,
// and the conversions from them are defined (the drilling-time interval,
// the hole depth).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>

#include "settings/parameter_file.h"
#include "shared/depth_units.h"
#include "shared/le_bytes.h"
#include "support/run_kvr.h"

namespace kvr {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Case {
  const char* name;
  std::function<void(const std::filesystem::path&)> edit;
  // The drilling-time interval in records derived from
  // XXX[xxx::kDrillingInterval] × 10: NaN truncates to 0, which means 10; the
  // saturated INT32_MAX keeps its low 16 bits 0xFFFF; INT32_MIN keeps 0,
  // which means 10.
  int XXX9 = 10;
};

void every_parameter(const std::filesystem::path& dir, float v) {
  std::vector<uint8_t> file(192);
  for (size_t at = 0; at < file.size(); at += 4) le::put_f32(&file[at], v);
  test::write_bytes(dir / "system.dat", file);
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// A dump shows a float to nine digits, and NaN or an infinity as null.
bool shows(const nlohmann::json& shown, float v) {
  return std::isfinite(v) ? shown.get<float>() == v : shown.is_null();
}

class AbsurdValues : public ::testing::TestWithParam<Case> {};

TEST_P(AbsurdValues, TheInstrumentRunsOnThemAndDamagesNoFile) {
  test::TempDir dir;
  ASSERT_EQ(test::run_program(dir.path(), KVR_BINARY, {"--write-demo-setup"}).status, 0);
  GetParam().edit(dir.path());
  const auto parameters = test::read_bytes(dir / "system.dat");
  const auto table = test::read_bytes(dir / "JCBM.dat");
  const auto history_bytes = std::filesystem::file_size(dir / "hsdata.dat");

  const auto r = test::run_kvr(dir.path(), "5 dump d.json\n5.1 end\n", {"--rig", "drilling"}, 60);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto d = test::read_json(dir / "d.json");

  // Taken as they stand, and left as they were.
  for (size_t i = 0; i < 24; ++i) {
    const float stored = le::get_f32(&parameters[4 * i]);
    const float taken = i == 8 ? static_cast<float>(drawworks_direction(stored)) : stored;
    EXPECT_TRUE(shows(d["XXX"][i], taken)) << "XXX" << i;
  }
  for (size_t i = 0; i < 24; ++i)
    EXPECT_TRUE(shows(d["AD"][i / 3][i % 3], le::get_f32(&parameters[96 + 4 * i]))) << "AD" << i;
  for (size_t k = 0; k < 36; ++k) EXPECT_EQ(d["JCBM"][k], le::get_i32(&table[4 * k])) << "JCBM" << k;
  EXPECT_EQ(test::read_bytes(dir / "system.dat"), parameters);
  EXPECT_EQ(test::read_bytes(dir / "JCBM.dat"), table);
  EXPECT_EQ(std::filesystem::file_size(dir / "cmos.bin"), 128u);
  const auto history_now = std::filesystem::file_size(dir / "hsdata.dat");
  EXPECT_GE(history_now, history_bytes);
  EXPECT_EQ(history_now % 24, 0u);
  EXPECT_EQ(std::filesystem::file_size(dir / "hsstop.dat") * 6, history_now);

  // The conversions from them are defined.
  EXPECT_EQ(d["XXX9"], GetParam().XXX9);
  EXPECT_GE(d["JS"].get<int64_t>(), 0);
  EXPECT_LE(d["JS"].get<int64_t>(), kMaxDepthUnits);
  EXPECT_EQ(d["DELAYTIME"], 100);
}

const Case kCases[] = {
    {"NaN", [](const auto& dir) { every_parameter(dir, kNaN); }, 10},
    {"PlusInfinity", [](const auto& dir) { every_parameter(dir, kInf); }, 65535},
    {"MinusInfinity", [](const auto& dir) { every_parameter(dir, -kInf); }, 10},
    {"Plus1e38", [](const auto& dir) { every_parameter(dir, 1e38f); }, 65535},
    {"Minus1e38", [](const auto& dir) { every_parameter(dir, -1e38f); }, 10},
    {"DecreasingTable",
     [](const auto& dir) {
       auto table = test::read_bytes(dir / "JCBM.dat");
       for (size_t k = 0; k < 18; ++k) std::swap_ranges(&table[4 * k], &table[4 * k + 4], &table[4 * (35 - k)]);
       test::write_bytes(dir / "JCBM.dat", table);
     }},
    {"HoleDepthMinus1",
     [](const auto& dir) {
       auto cmos = test::read_bytes(dir / "cmos.bin");
       le::put_i32(&cmos[115], -1);
       test::write_owner_only(dir / "cmos.bin", cmos);
     }},
};

INSTANTIATE_TEST_SUITE_P(Files, AbsurdValues, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvr
