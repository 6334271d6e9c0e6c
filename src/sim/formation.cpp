// SPDX-License-Identifier: MIT

#include "sim/formation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kvr::sim {
namespace {

// Shape of the rock column, chosen for a believable demo: a few metres to
// tens of metres per layer, a show every few tens of metres. Show peaks
// stay below the catalytic sensor's 5 % range, whose over-limit question
// would otherwise interrupt an unattended demo.
constexpr double kLayerMin_m = 4.0, kLayerMax_m = 35.0;
constexpr double kShowGapMin_m = 5.0, kShowGapMax_m = 25.0;
constexpr double kShowThickMin_m = 0.4, kShowThickMax_m = 2.5;
constexpr double kShowPeakMin_pct = 0.6, kShowPeakMax_pct = 3.4;
constexpr double kShowDrillingBreak = 1.7;  // ROP factor at a show's centre
constexpr double kSurfaceRop_m_per_h = 35.0;
constexpr double kCompaction_m = 3500.0;
constexpr double kDrillabilityMin = 0.55, kDrillabilityMax = 1.45;
constexpr double kBackgroundMin_pct = 0.20, kBackgroundMax_pct = 0.42;
constexpr double kFirstShowMin_m = 3.0;
// The column the generator can reach: 50 m above the top it starts from
// (never above the surface), 100 m below the deepest depth asked for.
constexpr double kColumnTop_m = -50.0;
constexpr double kColumnBottom_m = Formation::kDeepest_m + 100.0 + kLayerMax_m + kShowGapMax_m + kShowThickMax_m;

bool within(double v, double lo, double hi) { return v >= lo && v <= hi; }  // false for NaN

// A thickness drawn between lo and hi, as a difference of two depths
// (which may lose the last bits of the draw).
bool thickness_within(double top, double bottom, double lo, double hi) {
  return within(bottom - top, lo - 1e-6, hi + 1e-6);
}

}  // namespace

Formation::Formation(uint64_t seed, double top_m)
    : layer_rng_(seed ^ 0x6A09E667F3BCC908ull),
      show_rng_(seed ^ 0xBB67AE8584CAA73Bull),
      top_m_(std::max(0.0, top_m) - 50.0) {
  next_show_top_m_ = std::max(0.0, top_m) + show_rng_.uniform(kFirstShowMin_m, kShowGapMax_m);
  layers_.push_back({top_m_, top_m_ + layer_rng_.uniform(kLayerMin_m, kLayerMax_m),
                     layer_rng_.uniform(kDrillabilityMin, kDrillabilityMax),
                     layer_rng_.uniform(kBackgroundMin_pct, kBackgroundMax_pct)});
}

void Formation::extend_to(double depth_m) {
  // Generate 100 m beyond the depth asked for, in depth order.
  while (layers_.back().bottom < depth_m + 100.0) {
    const double top = layers_.back().bottom;
    layers_.push_back({top, top + layer_rng_.uniform(kLayerMin_m, kLayerMax_m),
                       layer_rng_.uniform(kDrillabilityMin, kDrillabilityMax),
                       layer_rng_.uniform(kBackgroundMin_pct, kBackgroundMax_pct)});
  }
  while (next_show_top_m_ < depth_m + 100.0) {
    const double top = next_show_top_m_;
    const double bottom = top + show_rng_.uniform(kShowThickMin_m, kShowThickMax_m);
    shows_.push_back({top, bottom, show_rng_.uniform(kShowPeakMin_pct, kShowPeakMax_pct)});
    next_show_top_m_ = bottom + show_rng_.uniform(kShowGapMin_m, kShowGapMax_m);
  }
}

const Formation::Layer& Formation::layer_at(double depth_m) {
  extend_to(depth_m);
  const double d = std::max(depth_m, top_m_);
  auto it = std::upper_bound(layers_.begin(), layers_.end(), d, [](double x, const Layer& l) { return x < l.bottom; });
  return it == layers_.end() ? layers_.back() : *it;
}

double Formation::show_pct(double depth_m, double* break_factor) {
  extend_to(depth_m);
  *break_factor = 1.0;
  auto it =
      std::upper_bound(shows_.begin(), shows_.end(), depth_m, [](double x, const Show& s) { return x < s.bottom; });
  if (it == shows_.end() || depth_m < it->top) return 0.0;
  // A smooth bump over the zone's thickness.
  const double shape = std::sin(std::numbers::pi * (depth_m - it->top) / (it->bottom - it->top));
  *break_factor = 1.0 + (kShowDrillingBreak - 1.0) * shape;
  return it->peak_pct * shape;
}

double Formation::rop_m_per_h(double depth_m) {
  double factor = 1.0;
  (void)show_pct(depth_m, &factor);
  const double trend = kSurfaceRop_m_per_h * std::exp(-std::max(0.0, depth_m) / kCompaction_m);
  return trend * layer_at(depth_m).drillability * factor;
}

void Formation::save(StateWriter& out) const {
  out.u64(layer_rng_.state());
  out.u64(show_rng_.state());
  out.f64(top_m_);
  out.f64(next_show_top_m_);
  out.u32(static_cast<uint32_t>(layers_.size()));
  for (const Layer& l : layers_) {
    out.f64(l.top);
    out.f64(l.bottom);
    out.f64(l.drillability);
    out.f64(l.background_pct);
  }
  out.u32(static_cast<uint32_t>(shows_.size()));
  for (const Show& s : shows_) {
    out.f64(s.top);
    out.f64(s.bottom);
    out.f64(s.peak_pct);
  }
}

bool Formation::load(StateReader& in) {
  const uint64_t layer_state = in.u64(), show_state = in.u64();
  const double top = in.f64(), next_show = in.f64();
  std::vector<Layer> layers(in.count(32));
  for (Layer& l : layers) l = {in.f64(), in.f64(), in.f64(), in.f64()};
  std::vector<Show> shows(in.count(24));
  for (Show& s : shows) s = {in.f64(), in.f64(), in.f64()};
  // The lookups need at least one layer, in depth order.
  if (!in.ok() || layers.empty()) return false;
  if (!within(top, kColumnTop_m, kColumnBottom_m) || !within(next_show, 0.0, kColumnBottom_m)) return false;
  double at = top;  // each layer begins where the one above it ends
  for (const Layer& l : layers) {
    if (l.top != at || !thickness_within(l.top, l.bottom, kLayerMin_m, kLayerMax_m) ||
        !within(l.bottom, at, kColumnBottom_m) || !within(l.drillability, kDrillabilityMin, kDrillabilityMax) ||
        !within(l.background_pct, kBackgroundMin_pct, kBackgroundMax_pct))
      return false;
    at = l.bottom;
  }
  double above = 0.0;  // shows lie one below the other, each below the surface
  for (const Show& sh : shows) {
    if (!within(sh.top, above, kColumnBottom_m) ||
        !thickness_within(sh.top, sh.bottom, kShowThickMin_m, kShowThickMax_m) ||
        !within(sh.bottom, sh.top, kColumnBottom_m) || !within(sh.peak_pct, kShowPeakMin_pct, kShowPeakMax_pct))
      return false;
    above = sh.bottom;
  }
  if (next_show < above) return false;
  layer_rng_.set_state(layer_state);
  show_rng_.set_state(show_state);
  top_m_ = top;
  next_show_top_m_ = next_show;
  layers_ = std::move(layers);
  shows_ = std::move(shows);
  return true;
}

double Formation::background_gas_pct(double depth_m) { return layer_at(depth_m).background_pct; }

double Formation::gas_pct(double depth_m) {
  double factor = 1.0;
  return background_gas_pct(depth_m) + show_pct(depth_m, &factor);
}

}  // namespace kvr::sim
