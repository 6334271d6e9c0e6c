// SPDX-License-Identifier: MIT

#include "maintenance/supply_test.h"

#include <cstdio>

#include "acquisition/depth.h"
#include "shared/gb2312.h"

namespace kvr {

// Reads the channel of each supply band and opens a box with the measured code when it lies
// outside the band, limits included as good; the beeper then sounds if ZT enables it.
std::string measured_text(uint16_t code) {
  char text[32];
  std::snprintf(text, sizeof text, "实测值=%4d", code);
  return text;
}

void coldopen(State& st, ui::Kit& kit, Pm515& board) {
  for (const SupplyBand& band : kSupplyBands) {
    const uint16_t code = board.pm515readad(st.baseaddr, band.channel, 1000);
    if (code < band.lowest || code > band.highest) kit.ask(10, 100, 20, 100, gb(band.title), gb(measured_text(code)));
  }
  if (st.ZT & zt::kBeeper) {
    board.pm515obit(st.baseaddr, kPm515BeeperBit, 1);
    kit.host().delay_ms(kSupplyTestBeep_ms);
  }
  // Runs whether or not the beeper was switched on, so the bit ends at 0.
  board.pm515obit(st.baseaddr, kPm515BeeperBit, 0);
}

}  // namespace kvr
