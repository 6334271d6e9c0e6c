// SPDX-License-Identifier: MIT

#include "settings/clock_offset_file.h"

#include <vector>

#include "platform/files.h"
#include "shared/le_bytes.h"

namespace kvr {
namespace {

constexpr size_t kFileBytes = 8;

}  // namespace

int64_t load_clock_offset(const std::filesystem::path& dir) {
  // One byte more than the file holds tells a long file from a whole one.
  auto file = read_file_prefix(dir / kClockOffsetFileName, kFileBytes + 1);
  if (!file || file->size() != kFileBytes) return 0;
  const int64_t offset = le::get_i64(file->data());
  if (offset > kMaxClockOffsetHundredths || offset < -kMaxClockOffsetHundredths) return 0;
  return offset;
}

bool save_clock_offset(const std::filesystem::path& dir, int64_t offset_hundredths) {
  std::vector<uint8_t> bytes(kFileBytes);
  le::put_i64(bytes.data(), offset_hundredths);
  return replace_file_durably(dir / kClockOffsetFileName, bytes);
}

}  // namespace kvr
