// SPDX-License-Identifier: MIT

// A seeded stream of 64-bit random numbers (splitmix64): the same seed
// gives the same numbers on every machine and standard library, so a seed
// names a rig, a power cut or a run of tests exactly.
#pragma once

#include <cstdint>

namespace kvr {

struct SplitMix64 {
  uint64_t state;

  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
};

}  // namespace kvr
