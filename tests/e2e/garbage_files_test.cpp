// SPDX-License-Identifier: MIT

// Whatever the data files hold, the instrument starts and runs: random
// bytes in every file it reads, then a minute of sampling, keys and clicks.
#include <gtest/gtest.h>

#include <random>

#include "support/run_kvr.h"

namespace kvr {
namespace {

std::vector<uint8_t> random_bytes(std::mt19937& rng, size_t n) {
  std::vector<uint8_t> b(n);
  for (auto& v : b) v = static_cast<uint8_t>(rng());
  return b;
}

class GarbageFiles : public ::testing::TestWithParam<unsigned> {};

TEST_P(GarbageFiles, StartAndRunWithoutHarm) {
  test::TempDir dir;
  std::mt19937 rng(GetParam());
  test::write_bytes(dir / "system.dat", random_bytes(rng, 150 + rng() % 100));
  test::write_bytes(dir / "JCBM.dat", random_bytes(rng, 100 + rng() % 100));
  test::write_bytes(dir / "cmos.bin", random_bytes(rng, 128));
  test::write_bytes(dir / "grelwin.plt", random_bytes(rng, rng() % 60));
  test::write_bytes(dir / "hsdata.dat", random_bytes(rng, rng() % 100000));
  test::write_bytes(dir / "hsstop.dat", random_bytes(rng, rng() % 20000));
  test::write_bytes(dir / "hslog.dat", random_bytes(rng, rng() % 5000));
  test::write_bytes(dir / "xzload.dat", random_bytes(rng, rng() % 8));
  test::write_bytes(dir / "clock.dat", random_bytes(rng, rng() % 12));
  test::write_bytes(dir / "rigsim.dat", random_bytes(rng, rng() % 40000));
  const std::string script =
      "1 key 2\n2 key 1\n3 click 570 425\n5 key 0\n6 key LShift+PgUp\n7 key LShift+Right\n"
      "8 key Enter\n9 key 3\n10 key 4\n12 click 300 200\n30 screenshot s.png\n30 dump d.json\n"
      // The settings screens on whatever the files gave them.
      "31 key Backspace\n32 key U\n33 key Enter\n34 key Enter\n35 key 9\n36 key .\n37 key Enter\n38 key Enter\n"
      "39 key D\n40 key Enter\n41 key 9\n42 key -\n43 key Enter\n44 key Enter\n45 key 9\n60 end\n";
  auto r = test::run_kvr(dir.path(), script, {"--rig", "drilling"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto d = test::read_json(dir / "d.json");
  EXPECT_EQ(d["YYY"].size(), 17u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, GarbageFiles, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));

}  // namespace
}  // namespace kvr
