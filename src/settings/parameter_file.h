// SPDX-License-Identifier: MIT

// "system.dat": the 24 parameters XXX followed by the range table AD, 8
// rows of 3, row by row: 192 bytes of little-endian floats, no header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "shared/state.h"

namespace kvr {

inline constexpr const char* kParameterFileName = "system.dat";
inline constexpr size_t kParameterFileBytes = (24 + 8 * 3) * 4;  // 192

// Overwrites XXX and AD from the file. A missing file leaves them; a short
// one overwrites only the leading values it holds; a longer one is read to
// 192 bytes. Then the drawworks direction XXX[xxx::kDrawworksDirection] is
// made ±1 by its sign.
void load_parameters(State& st, const std::filesystem::path& dir);
// The same from the bytes of a parameter file read by the caller (a tool
// reading a copy kept from another well, say).
void apply_parameter_bytes(State& st, const std::vector<uint8_t>& file_bytes);
// Writes the whole file from XXX and AD. False when it could not be written.
bool save_parameters(const State& st, const std::filesystem::path& dir);
// XXX9 ← low 16 bits of trunc(XXX[xxx::kDrillingInterval] × 10), or 10 when
// that is 0.
void update_XXX9(State& st);

// The drawworks direction a stored XXX[xxx::kDrawworksDirection] stands for:
// −1 for a negative value, +1 for anything else (0 and values that are not
// numbers included). Every encoder pulse moves the hook counter by one count,
// so a damaged or mistyped value can reverse the count but never multiply it.
int32_t drawworks_direction(float XXX8);

}  // namespace kvr
