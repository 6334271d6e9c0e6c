// SPDX-License-Identifier: MIT

// The annulus as a delay line: gas picked up at the bit reaches the gas
// trap at surface after the lag time, counted in pumping time (the mud only
// travels while the pumps run; at reduced flow it travels slower). This is
// the same measure the instrument's lag-depth tracking uses, so a show
// arrives when the instrument's lag depth reaches the show's depth. Each
// parcel of mud also remembers the hole depth it left the bottom at, so
// the depth the returns now at surface come from (the bottoms-up depth) is
// known exactly: the ground truth of the instrument's lag depth.
#pragma once

#include <deque>

#include "sim/state_codec.h"

namespace kvr::sim {

class MudReturns {
 public:
  // lag_min: pumping minutes at full flow from the bit to surface.
  // initial_pct: gas of the mud already in the annulus at the start.
  MudReturns(double lag_min, double initial_pct);

  // dt seconds at `flow_fraction` of the nominal flow (0..1), with mud
  // leaving the bottom of a hole of hole_depth_m carrying gas_in_pct.
  void step(double dt_s, double flow_fraction, double gas_in_pct, double hole_depth_m);
  // Gas of the mud arriving at surface now.
  double arriving_pct() const { return arriving_pct_; }
  // The hole depth the mud arriving now left the bottom at; NaN while the
  // annulus still holds the mud it started with.
  double arriving_from_m() const { return arriving_from_m_; }

  // load refuses an annulus no pumping makes: values that are not
  // numbers, a negative lag or pumping time, gas outside 0 … 100 %,
  // parcels out of order or pumped after now.
  void save(StateWriter& out) const;
  bool load(StateReader& in);

 private:
  struct Parcel {
    double pumped_s;  // pumping seconds at full flow when it left the bit
    double gas_pct;
    double hole_depth_m;
  };
  double lag_s_;
  double pumped_s_ = 0.0;
  double arriving_pct_;
  double arriving_from_m_;
  std::deque<Parcel> parcels_;
};

}  // namespace kvr::sim
