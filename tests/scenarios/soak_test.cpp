// SPDX-License-Identifier: MIT

// The soak in the suite: a few hours of drilling fast-forwarded on the
// simulated rig with printing on, checked as the seven-day run of
// scripts/soak.sh is (KVR_SOAK_HOURS sets the hours, KVR_SOAK_LIMIT_KB the
// growth of the resident set allowed): memory flat, the hole depth with
// the rig's at every hour, a record for every 0.1 m drilled, a drilling
// report for every metre, each with its own values.
#include "support/scenarios/soak.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "support/run_kvr.h"
#include "support/sanitizers.h"

namespace kvr::test {
namespace {

// An hour under the sanitizers goes through the same paths; the plain
// build measures three.
constexpr double kShortHours = kUnderAsan ? 1 : 3;
constexpr bool kMeasured = !kUnderAsan;

double env_or(const char* name, double fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atof(v) : fallback;
}

TEST(Soak, DrillingFastForwardedKeepsMemoryDepthHistoryAndReports) {
  const double hours = env_or("KVR_SOAK_HOURS", kShortHours);
  const long limit_kb = static_cast<long>(env_or("KVR_SOAK_LIMIT_KB", 1024));
  TempDir dir;
  const SoakFigures f = soak(dir.path(), hours);
  ASSERT_EQ(f.status, 0) << f.err;
  std::printf(
      "[ figures  ] %.0f h in %.1f s of wall time: %.2f m drilled, %d connections; resident %ld kB at the start, %ld "
      "kB "
      "at the end, at most %ld kB; hole depth within %.2f mm of the rig's at %ld looks (%+.3f mm a joint at the end, a "
      "pulse %.3f mm); records %u-%u: %ld of %ld "
      "written, %ld beyond (the rig's last %u); reports %ld of %ld printed, %ld right, %zu pages\n",
      f.hours, f.wall_s, f.drilled_m, f.connections, f.rss_start_kb, f.rss_end_kb, f.rss_peak_kb,
      f.worst_drift_m * 1000, f.looks, f.drift_per_joint_m * 1000, f.pulse_m * 1000, f.first_record + 1, f.last_record,
      f.records_written, f.records, f.records_beyond, f.rig_last_record, f.reports_printed, f.reports_due,
      f.reports_right, f.pages);

  for (const auto& [h, kb] : f.rss_at_looks)
    if (h >= 24 && std::fmod(h, 24) == 0)
      std::printf("[ figures  ] resident %ld kB after %.0f day%s\n", kb, h / 24, h == 24 ? "" : "s");

  ASSERT_GT(f.rss_start_kb, 0) << "the resident set was read while the program ran";
  if (kMeasured) {
    EXPECT_LE(f.rss_peak_kb - f.rss_start_kb, limit_kb) << "the resident set grew";
  }
  EXPECT_LE(f.drift_beyond_m, 0.0) << "the hole depth drifted from the rig's by " << f.worst_drift_m << " m";
  EXPECT_GE(f.drilled_m, hours * 10) << "drilling all along";
  EXPECT_EQ(f.records_written, f.records) << "a record for every 0.1 m drilled";
  EXPECT_NEAR(f.last_record, f.rig_last_record, 1) << "the records reach the rig's depth";
  EXPECT_EQ(f.records_beyond, 0);
  EXPECT_EQ(f.reports_printed, f.reports_due) << "a drilling report for every metre";
  EXPECT_EQ(f.reports_right, f.reports_due) << "each with its own depth and drilling time";
  EXPECT_EQ(f.cut, "") << "printer.prn ends between two sequences";
}

}  // namespace
}  // namespace kvr::test
