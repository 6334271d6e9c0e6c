// SPDX-License-Identifier: MIT

#include "shared/crc32.h"

#include <array>

namespace kvr {
namespace {

// Folds bytes into a CRC through a table built at compile time, one lookup per byte instead of
// eight shifts; the polynomial is bit-reversed, hence the right shifts.
constexpr std::array<uint32_t, 256> make_table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = make_table();

}  // namespace

uint32_t crc32(const uint8_t* data, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) c = kTable[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  // Empty input gives 0, since this inversion cancels the start value.
  return c ^ 0xFFFFFFFFu;
}

}  // namespace kvr
