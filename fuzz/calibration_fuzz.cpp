// SPDX-License-Identifier: MIT

// "JCBM.dat": any bytes load without harm, the file is only read, saving
// writes back the image that was loaded, and the hook height the table
// gives is finite for every count, however the table runs (flat,
// decreasing, at the 32-bit limits).
#include <cmath>
#include <limits>

#include "acquisition/hook_height.h"
#include "fuzz_support.h"
#include "settings/calibration_file.h"

using namespace kvr;

namespace {

fuzz::Bytes built_in_file() {
  fuzz::Scratch scratch;
  fuzz::require(save_JCBM(State(), scratch.dir()), "the built-in table can be saved");
  return *scratch.get("JCBM.dat");
}

// Counts around every entry of the table and at the ends of the range.
std::vector<int32_t> probe_counts(const State& st) {
  std::vector<int32_t> counts = {std::numeric_limits<int32_t>::min(), -1, 0, 1, std::numeric_limits<int32_t>::max()};
  for (int32_t e : st.JCBM) {
    counts.push_back(e);
    if (e > std::numeric_limits<int32_t>::min()) counts.push_back(e - 1);
    if (e < std::numeric_limits<int32_t>::max()) counts.push_back(e + 1);
  }
  return counts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::Bytes built_in = built_in_file();
  static fuzz::Scratch scratch;
  scratch.clear();
  const fuzz::Bytes file(data, data + size);
  scratch.put("JCBM.dat", file);

  State st;
  load_JCBM(st, scratch.dir());
  fuzz::require(scratch.get("JCBM.dat") == file, "loading leaves JCBM.dat as it was");
  fuzz::require(save_JCBM(st, scratch.dir()), "the table can be saved");
  fuzz::require(scratch.get("JCBM.dat") == fuzz::loaded_image(built_in, file),
                "saving writes back the image that was loaded");

  for (int32_t count : probe_counts(st)) {
    const double metres = GETGG(st, count);
    fuzz::require(std::isfinite(metres), "GETGG is finite for every count");
    // The way back from a height to a count, as the hook-height entry uses it.
    GETHHH(st, static_cast<float>(metres));
  }
  constexpr float kInf = std::numeric_limits<float>::infinity();
  for (float h : {-kInf, -1e38f, -1.0f, 0.0f, 0.5f, 17.3f, 34.99f, 35.0f, 35.5f, 1e38f, kInf,
                  std::numeric_limits<float>::quiet_NaN()})
    GETHHH(st, h);
  return 0;
}
