// SPDX-License-Identifier: MIT

// The drawworks as the rig simulator builds it and as the instrument's
// automatic encoder calibration assumes it: wire line wound in layers on a
// drum, the hook hanging in `lines_strung` lines, an encoder on the drum
// shaft. The fields are the instrument's parameters xxx::kDrumDiameter …
// kEncoderResolution, kWrapCount and kDrawworksDirection, in their units, so
// that a demo set-up can hand them over as they are.
//
// Drum model: with w drum revolutions wound, the line lies on layer
// k = floor(w / wraps_per_layer), wraps_per_layer = trunc(drum length /
// line diameter); the line's centre on layer k runs at radius
// k·0.866·d + D/2 + d/2 (each layer sits in the grooves of the one below).
// At the hook's zero reference `wrap_count` revolutions are wound; each
// encoder pulse is 1/R of a revolution, and the hook moves 1/n of the line
// wound on or off. Winding on raises the hook.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace kvr::sim {

struct RigGeometry {
  float drum_diameter_mm = 660.0f;    // xxx::kDrumDiameter, D
  float drum_length_mm = 1150.0f;     // xxx::kDrumLength, L
  float line_diameter_mm = 32.0f;     // xxx::kLineDiameter, d
  float lines_strung = 10.0f;         // xxx::kLinesStrung, n
  float encoder_resolution = 600.0f;  // xxx::kEncoderResolution, R, pulses per drum revolution
  float wrap_count = 12.0f;           // xxx::kWrapCount, w0, revolutions wound at the zero reference
  float direction = 1.0f;             // xxx::kDrawworksDirection: +1, counter 0 counts the pulses that raise the hook

  // Whole wraps per layer; 0 when the drum is shorter than one line.
  int wraps_per_layer() const;
  // Hook height (m above the zero reference) after `pulses` net encoder
  // pulses from there (negative: lowered below it).
  double hook_height_m(double pulses) const;
  // The net pulses at which the hook stands at `height_m` (inverse of the above).
  double pulses_at_height(double height_m) const;
};

}  // namespace kvr::sim
