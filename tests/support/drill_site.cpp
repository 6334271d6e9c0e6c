// SPDX-License-Identifier: MIT

#include "support/drill_site.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "settings/calibration_file.h"
#include "settings/cmos_store.h"
#include "settings/parameter_file.h"
#include "shared/le_bytes.h"
#include "shared/state.h"
#include "shared/truncate.h"
#include "support/run_kvr.h"

namespace kvr::test {

// Sets up the files an instrument run starts from, composes the timed script that drives it, and
// reads values back from the file images and screen it leaves. The set-up files must be in place
// before the run, while the readers work on images already loaded into memory. Script calls can
// come in any time order, since sorting waits until the text is requested.
void prepare_drill_site(const std::filesystem::path& dir, const DrillSite& site) {
  State st;  // the built-in range table
  st.XXX.fill(0.0f);
  st.XXX[xxx::kDrawworksDirection] = site.direction;  // 1: counter 1 lowers the hook
  st.XXX[xxx::kDrillingInterval] = 1.0f;              // drilling-time interval 1 m
  st.XXX[xxx::kCuttingsInterval] = site.cuttings_interval_m;
  st.XXX[xxx::kBitBounce] = site.bit_bounce_m;
  // Entry 20 holds 20000 counts, so the default hook_counts stands for 20 m.
  for (int i = 0; i < 36; ++i) st.JCBM[static_cast<size_t>(i)] = kCountsPerMetre * i;
  if (!save_parameters(st, dir) || !save_JCBM(st, dir)) throw std::runtime_error("cannot write the set-up files");

  std::vector<uint8_t> cmos(CmosStore::kBytes, 0);
  le::put_i32(&cmos[cmos_map::kHHH], site.hook_counts);
  // Positions are stored in units of 1/100000 m, so 100 m becomes 10000000; rounding first keeps a
  // product just below a whole unit from losing one.
  le::put_i32(&cmos[cmos_map::kZTWZ], trunc32(std::round(site.bit_position_m * 100000.0)));
  le::put_i32(&cmos[cmos_map::kJS], trunc32(std::round(site.hole_depth_m * 100000.0)));
  cmos[cmos_map::kStatus] = site.status;
  write_owner_only(dir / "cmos.bin", cmos);
}

Script& Script::at(double t_s, const std::string& verb, const std::string& arg) {
  // Whole hundredths serve as both sort key and printed stamp, so the two cannot disagree: 1.5 s
  // gives 150 and "1.50".
  const long t = std::lround(t_s * 100.0);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%ld.%02ld", t / 100, t % 100);
  lines_.push_back({t, std::string(stamp) + " " + verb + (arg.empty() ? "" : " " + arg) + "\n"});
  return *this;
}

Script& Script::drill(const Pace& pace, double until_s) {
  // The limit is exclusive: with the default pace and until_s = 2.0, injections fall at 1.0 and
  // 1.5 only.
  for (int k = 0; k < pace.steps && pace.time_of(k) < until_s; ++k)
    at(pace.time_of(k), "pulses", "1 " + std::to_string(pace.pulses));
  return *this;
}

std::string Script::text() const {
  // Sorting a copy leaves the script open to further lines.
  std::vector<Line> sorted = lines_;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Line& a, const Line& b) { return a.t_hundredths < b.t_hundredths; });
  std::string out;
  for (const Line& l : sorted) out += l.text;
  return out;
}

float history_field(const std::vector<uint8_t>& hsdata, uint32_t record, int field) {
  // Records are 24 bytes, so record 2, field 3 starts at byte 60; widening first avoids 32-bit
  // overflow.
  const size_t at = size_t{record} * 24 + static_cast<size_t>(field) * 4;
  return at + 4 <= hsdata.size() ? le::get_f32(&hsdata[at]) : 0.0f;
}

int32_t cmos_value(const std::vector<uint8_t>& cmos, int address) {
  if (address < 0 || static_cast<size_t>(address) + 4 > cmos.size()) return 0;
  return le::get_i32(&cmos[static_cast<size_t>(address)]);
}

bool notice_shown(const IndexedPng& screen, int slot) {
  // Boxes of 20 columns by 60 pixels from column 53, one every 64 rows from
  // row 120; the title bar's top rows above its text are all colour 1.
  const int x = 53 * 8, y = 120 + 64 * slot;
  // Slot 1 has y = 184, so rows 188 to 190 are tested, inset 4 pixels from each side of the box.
  for (int row = y + 4; row <= y + 6; ++row)
    for (int col = x + 4; col < x + 156; ++col)
      if (screen.at(col, row) != 1) return false;
  return true;
}

uint32_t record_index(double hole_depth_m) {
  // Single precision matters: 0.7 becomes 0.69999999, and the product taken in double truncates to
  // 6, not 7.
  return trunc_u16(static_cast<double>(static_cast<float>(hole_depth_m)) * 10.0);
}

}  // namespace kvr::test
