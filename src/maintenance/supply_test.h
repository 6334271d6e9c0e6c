// SPDX-License-Identifier: MIT

// The power-supply self-test, run once at start-up: the +5 V, +12 V and
// +24 V supplies are measured through A/D channels 5, 6 and 7, and each one
// outside its band (inclusive, in A/D codes) gets a warning box of its own,
// in that order; the test goes on whatever the operator answers. Then the
// beeper sounds for two seconds if its switch (ZT bit 4) is on, and is left
// off either way.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "acquisition/pm515.h"
#include "shared/state.h"
#include "ui/kit.h"

namespace kvr {

struct SupplyBand {
  uint16_t channel;
  uint16_t lowest;
  uint16_t highest;
  const char* title;  // UTF-8
};

inline constexpr std::array<SupplyBand, 3> kSupplyBands = {{
    {5, 3480, 3800, "+5V不正常!"},
    {6, 3100, 3420, "+12V不正常!"},
    {7, 3400, 3720, "+24V不正常!"},
}};

// The beeper's time at the end of the test.
inline constexpr int kSupplyTestBeep_ms = 2000;

// The text of a warning box: "实测值=%4d" with the code read (UTF-8).
std::string measured_text(uint16_t code);

void coldopen(State& st, ui::Kit& kit, Pm515& board);

}  // namespace kvr
