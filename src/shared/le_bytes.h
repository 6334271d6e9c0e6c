// SPDX-License-Identifier: MIT

// Little-endian codecs for the instrument's binary files. Every file is
// read and written through these, never by casting structs.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace kvr::le {

// Splits values into bytes by shifts, so the host's byte order and the pointer's alignment do not
// matter. The signed, 64-bit and float codecs all rest on put_u32 and get_u32. Nothing checks
// bounds: the caller supplies 2, 4 or 8 bytes.
inline void put_u16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put_u32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
// Each byte is widened before its shift; a promoted int would overflow at << 24 for bytes from
// 0x80 up.
inline uint32_t get_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline void put_i32(uint8_t* p, int32_t v) { put_u32(p, static_cast<uint32_t>(v)); }
inline int32_t get_i32(const uint8_t* p) { return static_cast<int32_t>(get_u32(p)); }
// Low half first: 1 is stored as 01 and seven 00 bytes.
inline void put_i64(uint8_t* p, int64_t v) {
  put_u32(p, static_cast<uint32_t>(static_cast<uint64_t>(v)));
  put_u32(p + 4, static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
}
inline void put_u64(uint8_t* p, uint64_t v) { put_i64(p, static_cast<int64_t>(v)); }
inline int64_t get_i64(const uint8_t* p) {
  return static_cast<int64_t>(static_cast<uint64_t>(get_u32(p)) | static_cast<uint64_t>(get_u32(p + 4)) << 32);
}
// Stores the bit pattern, so 1.0f (0x3F800000) becomes 00 00 80 3F.
inline void put_f32(uint8_t* p, float v) { put_u32(p, std::bit_cast<uint32_t>(v)); }
inline float get_f32(const uint8_t* p) { return std::bit_cast<float>(get_u32(p)); }

}  // namespace kvr::le
