// The simulator's random numbers: a seeded splitmix64 stream with its own
// uniform and normal draws, so that a seed gives the same rig on every
// standard library (the <random> distributions are not specified bit for
// bit).
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

namespace kvr::sim {

class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}

  // The whole state of the stream, for saving and restoring the rig.
  uint64_t state() const { return state_; }
  void set_state(uint64_t state) { state_ = state; }

  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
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
  uint64_t state_;
};

}  // namespace kvr::sim
