// SPDX-License-Identifier: MIT

#include "settings/off_bottom_load.h"

#include <cmath>
#include <vector>

#include "platform/files.h"
#include "shared/le_bytes.h"

namespace kvr {

// Keeps one finite float on disk and remembers in stored_ the value last read or written, so that
// store can skip writing an unchanged load.
std::optional<float> OffBottomLoadFile::load() {
  const auto bytes = read_file_prefix(path_, 4);
  if (!bytes || bytes->size() < 4) return std::nullopt;
  const float kN = le::get_f32(bytes->data());
  if (!std::isfinite(kN)) return std::nullopt;
  stored_ = kN;
  return kN;
}

bool OffBottomLoadFile::store(float kN) {
  if (!std::isfinite(kN)) return false;
  if (stored_ && *stored_ == kN) return true;
  std::vector<uint8_t> bytes(4);
  le::put_f32(bytes.data(), kN);
  if (!replace_file_durably(path_, bytes)) return false;
  // Set only after the write succeeded; otherwise an equal reading would be skipped instead of
  // retried.
  stored_ = kN;
  return true;
}

}  // namespace kvr
