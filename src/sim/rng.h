// SPDX-License-Identifier: MIT

// The simulator's random numbers: a seeded splitmix64 stream with uniform
// and normal draws of its own, so that a seed gives the same rig on every
// standard library (the <random> distributions are not specified bit for
// bit).
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

#include "shared/splitmix64.h"

namespace kvr::sim {

class Rng {
 public:
  explicit Rng(uint64_t seed) : stream_{seed} {}

  // The whole state of the stream, for saving and restoring the rig.
  uint64_t state() const { return stream_.state; }
  void set_state(uint64_t state) { stream_.state = state; }

  uint64_t next() { return stream_.next(); }
  // Uniform in [0, 1).
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
  // Standard normal (Box-Muller; one value per call).
  double normal() {
    const double u1 = 1.0 - uniform();  // (0, 1]
    const double u2 = uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
  }

 private:
  SplitMix64 stream_;
};

}  // namespace kvr::sim
