// SPDX-License-Identifier: MIT

// The two clocks the benchmarks read beside the instrument: processor time
// of this process, and wall time.
#pragma once

#include <time.h>

#include <chrono>

namespace kvr::bench {

inline double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

inline double wall_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace kvr::bench
