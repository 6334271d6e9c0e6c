// SPDX-License-Identifier: MIT

// The byte form of the rig simulator's saved state: values appended to a
// buffer little-endian, read back with every read checked against the end,
// and the CRC-32 that tells a whole snapshot from a torn or foreign one.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace kvr::sim {

class StateWriter {
 public:
  void u8(uint8_t v) { put(v, 1); }
  void u32(uint32_t v) { put(v, 4); }
  void u64(uint64_t v) { put(v, 8); }
  void i64(int64_t v) { u64(static_cast<uint64_t>(v)); }
  void f64(double v) { u64(std::bit_cast<uint64_t>(v)); }
  void f32(float v) { u32(std::bit_cast<uint32_t>(v)); }
  void boolean(bool v) { u8(v ? 1 : 0); }

  std::span<const uint8_t> bytes() const { return {buffer_.data(), size_}; }
  std::span<uint8_t> bytes() { return {buffer_.data(), size_}; }
  // Empties the buffer, keeping its room for the next state.
  void clear() { size_ = 0; }

 private:
  void put(uint64_t v, size_t n) {
    if (buffer_.size() - size_ < n) buffer_.resize(std::max<size_t>(2 * buffer_.size(), 4096));
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&buffer_[size_], &v, n);  // the low n bytes, least significant first
    } else {
      for (size_t i = 0; i < n; ++i) buffer_[size_ + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    size_ += n;
  }

  std::vector<uint8_t> buffer_;  // the bytes written are the first size_
  size_t size_ = 0;
};

// Reads what StateWriter wrote. A read past the end gives 0 and marks the
// reader failed, so a short snapshot can never be taken for a whole one.
class StateReader {
 public:
  explicit StateReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  uint8_t u8() { return static_cast<uint8_t>(take(1)); }
  uint32_t u32() { return static_cast<uint32_t>(take(4)); }
  uint64_t u64() { return take(8); }
  int64_t i64() { return static_cast<int64_t>(take(8)); }
  double f64() { return std::bit_cast<double>(take(8)); }
  float f32() { return std::bit_cast<float>(static_cast<uint32_t>(take(4))); }
  bool boolean() { return u8() != 0; }

  // A count of items of at least `item_bytes` each that the rest can hold;
  // a larger count fails the reader (and gives 0).
  uint32_t count(size_t item_bytes) {
    const uint32_t n = u32();
    if (item_bytes == 0 || n > (bytes_.size() - at_) / item_bytes) {
      failed_ = true;
      return 0;
    }
    return n;
  }

  bool ok() const { return !failed_; }
  bool at_end() const { return at_ == bytes_.size(); }

 private:
  uint64_t take(size_t n) {
    if (failed_ || bytes_.size() - at_ < n) {
      failed_ = true;
      return 0;
    }
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(bytes_[at_ + i]) << (8 * i);
    at_ += n;
    return v;
  }

  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
  bool failed_ = false;
};

// CRC-32 as zlib and PNG compute it.
uint32_t crc32(std::span<const uint8_t> bytes);

}  // namespace kvr::sim
