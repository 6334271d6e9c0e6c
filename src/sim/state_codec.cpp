// SPDX-License-Identifier: MIT

#include "sim/state_codec.h"

#include <zlib.h>

namespace kvr::sim {

uint32_t crc32(std::span<const uint8_t> bytes) {
  // zlib takes the length as a 32-bit count; states are far smaller.
  return static_cast<uint32_t>(::crc32(::crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

}  // namespace kvr::sim
