#include "sim/mud_returns.h"

#include <algorithm>

namespace kvr::sim {
namespace {

// One parcel per pumped second is plenty for gas peaks spread over minutes.
constexpr double kParcel_s = 1.0;

}  // namespace

MudReturns::MudReturns(double lag_min, double initial_pct)
    : lag_s_(std::max(0.0, lag_min) * 60.0), arriving_pct_(initial_pct) {}

void MudReturns::step(double dt_s, double flow_fraction, double gas_in_pct) {
  const double moved = dt_s * std::clamp(flow_fraction, 0.0, 1.0);
  if (moved <= 0.0) return;  // no flow: nothing leaves the bit, nothing arrives
  pumped_s_ += moved;
  if (parcels_.empty() || pumped_s_ - parcels_.back().pumped_s >= kParcel_s) {
    parcels_.push_back({pumped_s_, gas_in_pct});
  }
  // The parcel arriving now left the bit lag_s_ of pumping ago; before the
  // first such parcel the annulus still holds the initial mud.
  const double due = pumped_s_ - lag_s_;
  while (parcels_.size() > 1 && parcels_[1].pumped_s <= due) parcels_.pop_front();
  if (!parcels_.empty() && parcels_.front().pumped_s <= due) arriving_pct_ = parcels_.front().gas_pct;
}

}  // namespace kvr::sim
