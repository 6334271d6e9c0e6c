// Little-endian single-precision floats, byte by byte. The history files
// are written on and for a little-endian PC; going through the bytes keeps
// their layout independent of how this machine stores a float.
#pragma once

#include <bit>
#include <cstdint>

namespace kvr {

inline void put_f32_le(uint8_t* out, float v) {
  uint32_t w = std::bit_cast<uint32_t>(v);
  out[0] = static_cast<uint8_t>(w);
  out[1] = static_cast<uint8_t>(w >> 8);
  out[2] = static_cast<uint8_t>(w >> 16);
  out[3] = static_cast<uint8_t>(w >> 24);
}

inline float get_f32_le(const uint8_t* in) {
  uint32_t w = static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
               static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
  return std::bit_cast<float>(w);
}

}  // namespace kvr
