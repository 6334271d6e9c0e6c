// SPDX-License-Identifier: MIT

#include "settings/parameter_file.h"

#include <vector>

#include "platform/files.h"
#include "shared/le_bytes.h"
#include "shared/truncate.h"

namespace kvr {
namespace {

// Converts XXX and AD to and from one flat run of floats, with value_at fixing the order for both
// directions. Loading also normalises the drawworks direction, while saving writes the values as
// they stand. XXX9 is not refreshed by a load; that takes a call to update_XXX9.
constexpr size_t kValues = kParameterFileBytes / 4;

// The 48 floats of the file in file order: XXX, then AD row by row.
template <typename S>
auto& value_at(S& st, size_t i) {
  // Index 24 is AD[0][0]; index 31 gives 7 / 3 = 2 and 7 % 3 = 1, so AD[2][1].
  return i < 24 ? st.XXX[i] : st.AD[(i - 24) / 3][(i - 24) % 3];
}

std::vector<uint8_t> image_of(const State& st) {
  std::vector<uint8_t> bytes(kParameterFileBytes);
  for (size_t i = 0; i < kValues; ++i) le::put_f32(&bytes[i * 4], value_at(st, i));
  return bytes;
}

}  // namespace

void apply_parameter_bytes(State& st, const std::vector<uint8_t>& file_bytes) {
  // A short file overwrites only the bytes it holds.
  std::vector<uint8_t> image = image_of(st);
  overlay_prefix(image, file_bytes);
  for (size_t i = 0; i < kValues; ++i) value_at(st, i) = le::get_f32(&image[i * 4]);
  st.XXX[xxx::kDrawworksDirection] = static_cast<float>(drawworks_direction(st.XXX[xxx::kDrawworksDirection]));
}

void load_parameters(State& st, const std::filesystem::path& dir) {
  // A missing file becomes an empty byte list, so the direction is still normalised.
  apply_parameter_bytes(
      st, read_file_prefix(dir / kParameterFileName, kParameterFileBytes).value_or(std::vector<uint8_t>{}));
}

bool save_parameters(const State& st, const std::filesystem::path& dir) {
  return replace_file_durably(dir / kParameterFileName, image_of(st));
}

int32_t drawworks_direction(float XXX8) { return XXX8 < 0.0f ? -1 : 1; }

void update_XXX9(State& st) {
  st.XXX9 = trunc_u16(static_cast<double>(st.XXX[xxx::kDrillingInterval]) * 10.0);
  // An interval of 0.05 gives 0.5, which truncates to 0 and so becomes 10.
  if (st.XXX9 == 0) st.XXX9 = 10;
}

}  // namespace kvr
