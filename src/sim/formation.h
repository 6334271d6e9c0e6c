// SPDX-License-Identifier: MIT

// The rock the simulated well drills through: layers of differing
// drillability and background gas, with occasional gas-bearing zones
// ("shows") that drill faster and give gas. Generated from a seed, lazily
// ahead of the deepest depth asked for, in depth order, so a seed always
// gives the same well however the queries are spread.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/rng.h"
#include "sim/state_codec.h"

namespace kvr::sim {

class Formation {
 public:
  // Deeper than any well drilled: the rock is never asked for below it,
  // and a saved column or a saved depth beyond it is refused.
  static constexpr double kDeepest_m = 20000.0;

  Formation(uint64_t seed, double top_m);

  // Rate of penetration the rig achieves at this depth, m/h: a compaction
  // trend (slower with depth) times the layer's drillability, faster again
  // inside a show.
  double rop_m_per_h(double depth_m);
  // Gas (total hydrocarbon, %) that the cuttings of this depth give off:
  // the layer's background plus any show.
  double gas_pct(double depth_m);
  // Background gas only (what circulating without drilling gives).
  double background_gas_pct(double depth_m);

  // The rock generated so far and the generators' positions, so that a
  // restored rig drills on through the same well. load refuses a column
  // no generator makes: values that are not numbers or lie beyond the
  // column's ends, layers that do not follow one another down, shows out
  // of order, drillability, gas or thicknesses outside the generator's
  // ranges (the lookups would go astray, or on without end).
  void save(StateWriter& out) const;
  bool load(StateReader& in);

 private:
  struct Layer {
    double top, bottom;
    double drillability;
    double background_pct;
  };
  struct Show {
    double top, bottom;
    double peak_pct;
  };
  void extend_to(double depth_m);
  const Layer& layer_at(double depth_m);
  double show_pct(double depth_m, double* break_factor);

  Rng layer_rng_;  // separate streams: the well must not depend on query order
  Rng show_rng_;
  double top_m_;
  std::vector<Layer> layers_;
  std::vector<Show> shows_;
  double next_show_top_m_;
};

}  // namespace kvr::sim
