// SPDX-License-Identifier: MIT

// The embedded default as a user first meets it: a demo directory written
// by the program, then the instrument on the simulated rig.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_kvr.h"

namespace kvr {
namespace {

TEST(Demo, SetUpOnceThenDrillOnTheSimulatedRig) {
  test::TempDir dir;
  auto setup = test::run_program(dir.path(), KVR_BINARY, {"--write-demo-setup"});
  ASSERT_EQ(setup.status, 0) << setup.err;
  for (const char* f : {"system.dat", "JCBM.dat", "xzload.dat", "cmos.bin", "hsdata.dat", "hsstop.dat", "rigsim.dat"})
    EXPECT_TRUE(std::filesystem::exists(dir / f)) << f;

  // A second set-up would overwrite an instrument's files: refused.
  auto again = test::run_program(dir.path(), KVR_BINARY, {"--write-demo-setup"});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("already"), std::string::npos) << again.err;

  auto run = test::run_kvr(dir.path(), "600 dump d.json\n600 end\n", {"--rig", "drilling"});
  ASSERT_EQ(run.status, 0) << run.err;
  auto d = test::read_json(dir / "d.json");
  const float hole = d["YYY"][0].get<float>(), lag = d["YYY"][1].get<float>();
  EXPECT_GT(hole, 1500.0f);  // drilling from 1500 m
  EXPECT_LT(hole, 1510.0f);
  EXPECT_GT(lag, hole - 20.0f);  // the returns of the last few metres
  EXPECT_LT(lag, hole);
  EXPECT_EQ(d["ZT"].get<int>() & 0x27, 0x27);  // auto, hook loaded, pump on, drilling
}

}  // namespace
}  // namespace kvr
