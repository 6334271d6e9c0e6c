// SPDX-License-Identifier: MIT

// A day on the simulated rig, fast-forwarded, in one process: the
// instrument's memory must stay flat however long it runs. The instrument
// and the rig are wired as the kvr program wires them, the virtual clock
// moves half a second per poll pass (the instrument measures the
// time each sampling cycle takes, so it drills the same well, sampled less
// often), and the resident set is read at every hour.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

#include "operator/instrument.h"
#include "platform/file_cmos.h"
#include "platform/headless_display.h"
#include "platform/virtual_clock.h"
#include "sim/emulated_pm515.h"
#include "sim/persistent_rig.h"
#include "support/run_kvr.h"
#include "support/sanitizers.h"

namespace kvr::test {
namespace {

// Three hours under the sanitizers go through the same paths; the plain
// build measures a whole day.
constexpr int kHours = kUnderAsan ? 3 : 24;
constexpr bool kMeasured = !kUnderAsan;
constexpr int64_t kPassHundredths = 50;

long resident_kb() {
  std::ifstream f("/proc/self/statm");
  long pages_total = 0, pages_resident = 0;
  f >> pages_total >> pages_resident;
  return pages_resident * (sysconf(_SC_PAGESIZE) / 1024);
}

TEST(DayOnTheRig, MemoryStaysFlatOverADay) {
  TempDir dir;
  ASSERT_EQ(run_program(dir.path(), KVR_BINARY, {"--write-demo-setup"}).status, 0);
  VirtualClock clock(date_time(2024, 3, 15, 9, 5, 7));
  HeadlessDisplay display;
  sim::EmulatedPm515 board;
  sim::PersistentRig rig(board, sim::RigConfig{}, dir.path());
  ASSERT_TRUE(rig.restored());
  std::string error;
  auto cmos = FileCmos::open(dir / "cmos.bin", &error);
  ASSERT_TRUE(cmos) << error;
  Instrument inst(Platform{clock, display, board, *cmos, dir.path(), std::nullopt});

  std::vector<long> rss_kb;  // at the end of each hour
  inst.host.add_pass_hook([&] {
    clock.advance(kPassHundredths - 1);  // the pass itself moved it one hundredth
    rig.pass(clock.seconds_since_start(), inst.st.HHH);
    const auto hour = static_cast<size_t>(clock.seconds_since_start() / 3600);
    if (hour > rss_kb.size()) rss_kb.push_back(resident_kb());
    if (rss_kb.size() >= kHours) inst.input.buttons = kMouseRight;  // the operator ends it
  });
  ASSERT_FALSE(inst.start());
  inst.run();
  inst.shut_down();
  rig.save_now();

  ASSERT_EQ(rss_kb.size(), static_cast<size_t>(kHours));
  const double drilled_m = rig.model().truth().hole_depth_m - 1500.0;
  EXPECT_GT(drilled_m, kHours * 6.0) << "drilling all along";
  const long after_first = rss_kb.front();
  const long highest = *std::max_element(rss_kb.begin(), rss_kb.end());
  std::printf(
      "[ figures  ] %d h, %.1f m drilled, %d joints: resident %ld kB after the first hour, at most %ld kB, "
      "%ld kB at the end\n",
      kHours, drilled_m, rig.model().truth().joints_drilled, after_first, highest, rss_kb.back());
  // The rock generated ahead of the bit grows by a layer every few tens
  // of metres; everything else is allocated at start-up.
  if (kMeasured) {
    EXPECT_LE(highest - after_first, 256) << "the resident set grew";
  }
}

}  // namespace
}  // namespace kvr::test
