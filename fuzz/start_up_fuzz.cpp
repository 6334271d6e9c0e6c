// SPDX-License-Identifier: MIT

// The instrument started on fuzzed data files and run for three seconds of
// the simulated rig drilling. The input is a bundle of six files in this
// order (absent ones are missing from the working directory):
// "system.dat", "JCBM.dat", "cmos.bin", "grelwin.plt", "hsdata.dat",
// "hsstop.dat".
//
// Promises checked: start-up ends in the running instrument; the files the
// operator alone changes (parameters, calibration, palette) are left as
// they were; "cmos.bin" holds what the CMOS store holds; the history files
// never shrink, and the records below the depth index start-up restored
// stay as they were.
#include "fuzz_support.h"
#include "history/history_record.h"
#include "instrument_world.h"

using namespace kvr;

namespace {

const char* const kFiles[] = {"system.dat", "JCBM.dat", "cmos.bin", "grelwin.plt", kHistoryFileName, kStopTimeFileName};
constexpr size_t kFileCount = std::size(kFiles);
constexpr long kPasses = 300;

bool same_prefix(const fuzz::Bytes& before, const fuzz::Bytes& after, size_t n) {
  return before.size() >= n && after.size() >= n && std::equal(before.begin(), before.begin() + n, after.begin());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Scratch scratch;
  scratch.clear();
  const auto files = fuzz::split_bundle(data, size, kFileCount);
  for (size_t f = 0; f < kFileCount; ++f)
    if (files[f]) scratch.put(kFiles[f], *files[f]);

  fuzz::InstrumentWorld world(scratch.dir());
  fuzz::require(world.start(), "the instrument starts");
  const int32_t restored_records = world.inst->st.JS > 0 ? world.inst->st.JS / 10000 : 0;
  world.run_for(kPasses);

  for (size_t f = 0; f < 4; ++f) {
    if (f == 2) continue;
    fuzz::require(scratch.get(kFiles[f]) == files[f], "the parameter, calibration and palette files stay as they were");
  }
  const fuzz::Bytes cmos_now = *scratch.get("cmos.bin");
  for (int a = 0; a < CmosStore::kBytes; ++a) {
    const uint8_t on_disk = static_cast<size_t>(a) < cmos_now.size() ? cmos_now[a] : 0;
    fuzz::require(on_disk == world.inst->cmos.load_byte(static_cast<uint16_t>(a)),
                  "cmos.bin holds what the store holds");
  }
  const std::pair<size_t, size_t> history[] = {{4, kRecordBytes}, {5, kStopTimeBytes}};
  for (auto [f, record_bytes] : history) {
    if (!files[f]) continue;
    const fuzz::Bytes now = scratch.get(kFiles[f]).value_or(fuzz::Bytes());
    fuzz::require(now.size() >= files[f]->size(), "a history file never shrinks");
    const size_t kept = std::min(files[f]->size() / record_bytes, static_cast<size_t>(restored_records)) * record_bytes;
    fuzz::require(same_prefix(*files[f], now, kept), "the records drilled before start-up stay as they were");
  }
  return 0;
}
