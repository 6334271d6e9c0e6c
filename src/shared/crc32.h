// SPDX-License-Identifier: MIT

// CRC-32 (the IEEE polynomial, as zlib and PNG compute it): tells a whole
// stored block from one a power cut tore or a disk damaged.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvr {

uint32_t crc32(const uint8_t* data, size_t n);

}  // namespace kvr
