// SPDX-License-Identifier: MIT

// Power cuts as the disk takes them, at file changes chosen over record
// writes, CMOS hand-overs and flushes, the printer spool, parameter and
// calibration saves, backup, clearing and upgrade. The suite runs a few
// cuts of each scenario; scripts/power-cut.sh runs a thousand or more
// (KVR_POWER_CUTS, spread over the scenarios by their shares, with
// KVR_POWER_CUT_SEED and JOBS).
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "support/disk/cut_driver.h"

namespace kvr::test {
namespace {

long from_environment(const char* name, long otherwise) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtol(v, nullptr, 10) : otherwise;
}

class PowerCut : public ::testing::TestWithParam<size_t> {};

TEST_P(PowerCut, LeavesEveryDurableRecordPositionAndFileAndTheInstrumentDrillsOn) {
  const CutScenario& scenario = cut_scenarios()[GetParam()];
  const long total = from_environment("KVR_POWER_CUTS", 0);
  const int cuts = total > 0 ? static_cast<int>(std::max<long>(1, total * scenario.share / 1000)) : scenario.cuts;
  const int jobs = static_cast<int>(from_environment("JOBS", 3));
  const CutDriver driver(scenario);
  for (const std::string& kind : scenario.kinds)
    EXPECT_TRUE(driver.changes_by_kind().count(kind)) << "the scenario makes no change of kind " << kind;

  const std::vector<CutResult> results =
      run_cuts(driver, cuts, jobs, static_cast<uint64_t>(from_environment("KVR_POWER_CUT_SEED", 20240315)));
  int made = 0;
  std::set<std::string> kinds;
  for (const CutResult& r : results) {
    made += r.cut;
    if (r.cut) kinds.insert(r.kind);
    for (const std::string& why : r.failures)
      ADD_FAILURE() << scenario.name << ", cut at change " << r.change << " (aimed at " << r.aimed << ", seed "
                    << r.seed << ", " << r.kind << ": " << r.landed << "): " << why;
  }
  EXPECT_GE(made, cuts - cuts / 10) << "cuts that came before the run ended";
  if (cuts >= 2 * static_cast<int>(scenario.kinds.size())) {
    for (const std::string& kind : scenario.kinds) EXPECT_TRUE(kinds.count(kind)) << "no cut at a " << kind;
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, PowerCut, ::testing::Range<size_t>(0, cut_scenarios().size()),
                         [](const auto& info) {
                           std::string name = cut_scenarios()[info.param].name;
                           for (char& c : name)
                             if (c == ' ') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace kvr::test
