// SPDX-License-Identifier: MIT

#include "settings/calibration_file.h"

#include <cstdint>
#include <vector>

#include "platform/files.h"
#include "shared/le_bytes.h"

namespace kvr {
namespace {

// Moves the JCBM table between State and its file; loading and saving share image_of, so both
// start from the same byte layout.
constexpr size_t kEntries = 36;
constexpr size_t kFileBytes = kEntries * 4;
const char* const kName = "JCBM.dat";

std::vector<uint8_t> image_of(const State& st) {
  std::vector<uint8_t> bytes(kFileBytes);
  for (size_t k = 0; k < kEntries; ++k) le::put_i32(&bytes[k * 4], st.JCBM[k]);
  return bytes;
}

}  // namespace

void load_JCBM(State& st, const std::filesystem::path& dir) {
  auto file = read_file_prefix(dir / kName, kFileBytes);
  if (!file) return;
  // A short file overwrites only the bytes it holds.
  std::vector<uint8_t> image = image_of(st);
  // The image starts as the table's current values: with a 10-byte file, entries 0 and 1 are
  // replaced, entry 2 gets its two low bytes, and the rest decode to what they were.
  overlay_prefix(image, *file);
  for (size_t k = 0; k < kEntries; ++k) st.JCBM[k] = le::get_i32(&image[k * 4]);
}

bool save_JCBM(const State& st, const std::filesystem::path& dir) {
  return replace_file_durably(dir / kName, image_of(st));
}

}  // namespace kvr
