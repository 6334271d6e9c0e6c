// SPDX-License-Identifier: MIT

// From a physical value to the 12-bit conversion code its sensor puts on
// the board: the inverse of the instrument's scaling with one row of the
// range table, value = (2048 − code) × (upper − lower) / 2048 + lower + zero.
#pragma once

#include <array>
#include <cstdint>

namespace kvr::sim {

// The nearest code, clipped to 0..4095 (a sensor beyond its range sits at
// the converter's end). A row with upper = lower gives 2048.
uint16_t code_for_value(double value, const std::array<float, 3>& range_row);

}  // namespace kvr::sim
