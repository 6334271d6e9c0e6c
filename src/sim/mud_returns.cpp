// SPDX-License-Identifier: MIT

#include "sim/mud_returns.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kvr::sim {
namespace {

// One parcel per pumped second is plenty for gas peaks spread over minutes.
constexpr double kParcel_s = 1.0;

}  // namespace

MudReturns::MudReturns(double lag_min, double initial_pct)
    : lag_s_(std::max(0.0, lag_min) * 60.0),
      arriving_pct_(initial_pct),
      arriving_from_m_(std::numeric_limits<double>::quiet_NaN()) {}

void MudReturns::step(double dt_s, double flow_fraction, double gas_in_pct, double hole_depth_m) {
  const double moved = dt_s * std::clamp(flow_fraction, 0.0, 1.0);
  if (moved <= 0.0) return;  // no flow: nothing leaves the bit, nothing arrives
  pumped_s_ += moved;
  if (parcels_.empty() || pumped_s_ - parcels_.back().pumped_s >= kParcel_s) {
    parcels_.push_back({pumped_s_, gas_in_pct, hole_depth_m});
  }
  // The parcel arriving now left the bit lag_s_ of pumping ago; before the
  // first such parcel the annulus still holds the initial mud.
  const double due = pumped_s_ - lag_s_;
  while (parcels_.size() > 1 && parcels_[1].pumped_s <= due) parcels_.pop_front();
  if (!parcels_.empty() && parcels_.front().pumped_s <= due) {
    arriving_pct_ = parcels_.front().gas_pct;
    arriving_from_m_ = parcels_.front().hole_depth_m;
  }
}

void MudReturns::save(StateWriter& out) const {
  out.f64(lag_s_);
  out.f64(pumped_s_);
  out.f64(arriving_pct_);
  out.f64(arriving_from_m_);
  out.u32(static_cast<uint32_t>(parcels_.size()));
  for (const Parcel& p : parcels_) {
    out.f64(p.pumped_s);
    out.f64(p.gas_pct);
    out.f64(p.hole_depth_m);
  }
}

bool MudReturns::load(StateReader& in) {
  const double lag = in.f64(), pumped = in.f64(), pct = in.f64(), from = in.f64();
  std::deque<Parcel> parcels(in.count(24));
  for (Parcel& p : parcels) p = {in.f64(), in.f64(), in.f64()};
  if (!in.ok()) return false;
  const auto finite = [](double v) { return std::isfinite(v); };
  const auto gas = [](double pct) { return pct >= 0.0 && pct <= 100.0; };
  if (!(lag >= 0.0) || !finite(lag) || !(pumped >= 0.0) || !finite(pumped) || !gas(pct) ||
      !(finite(from) || std::isnan(from)))
    return false;
  double before = 0.0;
  for (const Parcel& p : parcels) {
    if (!(p.pumped_s >= before && p.pumped_s <= pumped) || !gas(p.gas_pct) || !finite(p.hole_depth_m)) return false;
    before = p.pumped_s;
  }
  lag_s_ = lag;
  pumped_s_ = pumped;
  arriving_pct_ = pct;
  arriving_from_m_ = from;
  parcels_ = std::move(parcels);
  return true;
}

}  // namespace kvr::sim
