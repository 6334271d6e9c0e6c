// SPDX-License-Identifier: MIT

#include "printing/screen_dump.h"

#include <vector>

namespace kvr {

void print_screen(Printer& printer, const ui::Kit& kit, int x1, int y1, int x2, int y2, int /*margin*/,
                  unsigned palette) {
  printer.please_wait();
  const int n = x2 - x1 + 1;
  std::vector<uint8_t> band;
  // When the height is no multiple of 8, the top band is filled with blank rows: for y1 = 0 and y2
  // = 19 the bands start at 19, 11 and 3, and the last uses bits 0 to 3 only.
  for (int y = y2; y >= y1; y -= 8) {
    band.clear();
    for (int x = x1; x <= x2; ++x) {
      uint8_t column = 0;
      for (int k = 0; k < 8; ++k)
        if (y - k >= y1 && (palette & 1) && kit._GetPixel(x, y - k) < 7) column |= static_cast<uint8_t>(1 << k);
      band.push_back(column);
    }
    // The band's pixels are all read before its first byte goes out, as print may run wait steps
    // between bytes. A width of 640 is sent as 128, 2.
    printer.print(0x1B);
    printer.print('K');
    printer.print(n % 256);
    printer.print(n / 256);
    for (uint8_t column : band) printer.print(column);
    printer.panel_update();
  }
  printer.end_of_job();
}

}  // namespace kvr
