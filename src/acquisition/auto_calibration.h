// SPDX-License-Identifier: MIT

// The drawworks calibration table computed from the drum and wire-line
// geometry instead of hoisting the hook through marked heights: for each
// whole metre M = 1 … 35 of hook travel, the index (from 0) of the encoder
// pulse during which the hook reaches it. The wire-line is wound wrap by
// wrap across the drum; each full layer lies 0.866 wire diameters above
// the one below, so the travel per pulse grows layer by layer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "shared/state.h"

namespace kvr {

// The parameters the table is computed from, as the parameter table holds
// them (single precision).
struct DrumLine {
  float D = 0;   // drum diameter, mm (XXX[xxx::kDrumDiameter])
  float L = 0;   // drum length, mm (XXX[xxx::kDrumLength])
  float d = 0;   // wire-line diameter, mm (XXX[xxx::kLineDiameter])
  float n = 0;   // lines strung: the hook moves 1/n of the line wound (XXX[xxx::kLinesStrung])
  float R = 0;   // encoder pulses per drum revolution (XXX[xxx::kEncoderResolution])
  float w0 = 0;  // wraps on the drum with the hook at its zero mark (XXX[xxx::kWrapCount])

  static DrumLine of(const State& st);
};

// The walk gives up beyond this many pulses (35 m at more than 470 pulses
// per millimetre of hook travel, several times finer than any drawworks
// encoder), so that the computation, during which sampling stands still,
// stays short: about a tenth of a second at the limit.
constexpr int32_t kMaxCalibrationPulses = 1 << 24;

// The 36 entries of JCBM for these parameters: entry 0 is 0 (the hook's
// present position becomes 0 m), entries 1 … 35 the pulse indices.
// nullopt when the parameters cannot give a table, and then the caller
// leaves its table as it is:
//   * the wire-line diameter, drum length, line count or resolution is
//     below 1e-07 in magnitude;
//   * a negative resolution or line count;
//   * a drum that holds no whole wrap per layer (length / wire diameter
//     truncates to 0 as a 16-bit count);
//   * a pulse that would move the hook by nothing, backwards, or by a
//     metre or more (a metre would be skipped), or a non-number;
//   * more than kMaxCalibrationPulses pulses to reach 35 m.
// Every table it does give is filled in entries 1 … 35 and increases.
std::optional<std::array<int32_t, 36>> auto_adj_table(const DrumLine& p);

}  // namespace kvr
