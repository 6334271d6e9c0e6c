// SPDX-License-Identifier: MIT

#include "sim/rig_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "shared/truncate.h"

namespace kvr::sim {
namespace {

constexpr double kLayerRise = 0.866;  // layer-to-layer rise, in line diameters

}  // namespace

int RigGeometry::wraps_per_layer() const {
  if (line_diameter_mm <= 0.0f || drum_length_mm <= 0.0f) return 0;
  return trunc32(static_cast<double>(drum_length_mm) / line_diameter_mm);
}

// The wound length is piecewise linear in the revolutions: constant
// circumference within a layer (layer 0 also below the drum's first wrap).
// Travel from the zero reference is the wound length between w0 and
// w0 + pulses/R, divided by the lines strung.
namespace {

struct Drum {
  double per_layer, d, D;
  double circumference_mm(double layer) const {
    return 2.0 * std::numbers::pi * (layer * kLayerRise * d + D / 2.0 + d / 2.0);
  }
  // The layer the line lies on just above w (going up) or just below w (going down).
  double layer_up(double w) const { return std::max(0.0, std::floor(w / per_layer)); }
  double layer_down(double w) const { return std::max(0.0, std::ceil(w / per_layer) - 1.0); }
};

}  // namespace

double RigGeometry::hook_height_m(double pulses) const {
  const int per_layer = wraps_per_layer();
  if (per_layer <= 0 || encoder_resolution <= 0.0f || lines_strung <= 0.0f) return 0.0;
  const Drum drum{static_cast<double>(per_layer), line_diameter_mm, drum_diameter_mm};
  const double w0 = wrap_count;
  const double w1 = w0 + pulses / encoder_resolution;
  double wound_mm = 0.0;
  for (double w = std::min(w0, w1), hi = std::max(w0, w1); w < hi;) {
    const double layer = drum.layer_up(w);
    const double layer_end = std::min(hi, (layer + 1.0) * per_layer);
    wound_mm += (layer_end - w) * drum.circumference_mm(layer);
    w = layer_end;
  }
  const double travel_m = wound_mm / lines_strung / 1000.0;
  return w1 >= w0 ? travel_m : -travel_m;
}

double RigGeometry::pulses_at_height(double height_m) const {
  const int per_layer = wraps_per_layer();
  if (per_layer <= 0 || encoder_resolution <= 0.0f || lines_strung <= 0.0f) return 0.0;
  const Drum drum{static_cast<double>(per_layer), line_diameter_mm, drum_diameter_mm};
  // Line to wind on (or off) for that hook travel, then walk the layers.
  double left_mm = std::fabs(height_m) * 1000.0 * lines_strung;
  double w = wrap_count;
  if (height_m >= 0.0) {
    for (;;) {
      const double layer = drum.layer_up(w);
      const double layer_end = (layer + 1.0) * per_layer;
      const double c = drum.circumference_mm(layer);
      if ((layer_end - w) * c >= left_mm) return (w + left_mm / c - wrap_count) * encoder_resolution;
      left_mm -= (layer_end - w) * c;
      w = layer_end;
    }
  }
  for (;;) {
    const double layer = drum.layer_down(w);
    const double c = drum.circumference_mm(layer);
    const double room_mm = layer == 0.0 ? left_mm : (w - layer * per_layer) * c;
    if (room_mm >= left_mm) return (w - left_mm / c - wrap_count) * encoder_resolution;
    left_mm -= room_mm;
    w = layer * per_layer;
  }
}

}  // namespace kvr::sim
