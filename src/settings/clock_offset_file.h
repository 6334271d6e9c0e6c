// SPDX-License-Identifier: MIT

// "clock.dat": how far the operator set the instrument's clock from the
// computer's, so that the date and time set in the parameter editor hold
// across a restart. 8 bytes: the offset in hundredths of a second, a
// little-endian 64-bit two's-complement integer. No header.
#pragma once

#include <cstdint>
#include <filesystem>

namespace kvr {

inline constexpr const char* kClockOffsetFileName = "clock.dat";
// Offsets beyond this (about 200 years) are no setting the clock accepts:
// a file holding one is taken as garbage.
constexpr int64_t kMaxClockOffsetHundredths = int64_t{200} * 366 * 8640000;

// The stored offset; 0 when the file is missing, not exactly 8 bytes, or
// holds an offset beyond kMaxClockOffsetHundredths either way.
int64_t load_clock_offset(const std::filesystem::path& dir);

// Replaces the file (side file, flush, rename), so a power cut leaves the
// old offset or the new one. False when it could not be written.
bool save_clock_offset(const std::filesystem::path& dir, int64_t offset_hundredths);

}  // namespace kvr
