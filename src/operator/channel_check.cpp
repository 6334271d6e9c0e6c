// SPDX-License-Identifier: MIT

#include "operator/channel_check.h"

#include <cstdio>

#include "operator/main_menu.h"
#include "shared/gb2312.h"

namespace kvr {
namespace {

// Shows the board's raw readings in three blocks, pass after pass, until the main menu returns a
// code that ends the screen. CHECK shortens the tick, draws the frame once and loops over scan,
// which writes the values over the old ones. On leaving it sets the tick back and has the panel
// drawn again.
constexpr int32_t kSettle = 1000;
constexpr uint16_t kFastTick = 10;  // hundredths: one channel refreshed per tick
constexpr uint16_t kNormalTick = 100;
constexpr int kWhite = 15, kBlue = 1, kRed = 4;

// "%2d: %05u": number, then the raw value.
void show_reading(ui::Kit& kit, int col, int y, int number, unsigned value) {
  char text[32];
  std::snprintf(text, sizeof text, "%2d: %05u", number, value);
  kit.putxystr(col, y, kBlue, kWhite, text);
}

void draw_frame(ui::Kit& kit) {
  kit._Box(16, 14, 392, 346);
  const struct {
    int y;
    const char* title;
  } sections[] = {{20, "模拟量检查"}, {124, "计数器检查"}, {234, "开关量检查"}};
  for (const auto& s : sections) {
    kit.outxys(22, s.y, kRed, gb(s.title));
    kit._Block(20, s.y + 18, 15, 2, kRed);
  }
}

// One pass over the board. False when a key or click ended the screen
// during the analogue scan (one channel per tick).
bool scan(State& st, ui::Kit& kit, Pm515& board, EventPoll& poll, ui::ButtonMenu& menu) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      // The wait in geth paces the scan: 16 channels at one per 0.1 s tick take about 1.6 s, less
      // when events come in between.
      if (kit.button_menu(menu, poll.geth()) != 0) return false;
      const int ch = 4 * i + j;
      show_reading(kit, 6 + 10 * j, 40 + 18 * i, ch,
                   board.pm515readad(st.baseaddr, static_cast<uint16_t>(ch), kSettle));
    }
  }
  for (int16_t k = 0; k < 3; ++k) {
    // Held to 16 unsigned bits, a count is at most 65535 and fits the five digits of the reading.
    const auto count = static_cast<uint16_t>(board.pm515readc(st.baseaddr, k));
    show_reading(kit, 6 + 15 * k, 158, k, count);
  }
  for (int16_t k = 0; k < 16; ++k) {
    char text[8];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(board.pm515ibit(st.baseaddr, k)));
    // Eight inputs to a row: k = 10 lands in the lower row at column 5 + 6 * 2 = 17.
    kit.putxystr(5 + 6 * (k % 8), k < 8 ? 268 : 286, kBlue, kWhite, text);
  }
  return true;
}

}  // namespace

void CHECK(State& st, ui::Kit& kit, Pm515& board, EventPoll& poll, ui::ButtonMenu& menu, Panel& panel) {
  st.DELAYTIME = kFastTick;
  kit._Background = kWhite;
  kit._Xtimes = 1;
  kit._Ytimes = 1;
  draw_frame(kit);
  kit.light_mouse();

  while (scan(st, kit, board, poll, menu)) {
    // Unlike in the scan, a tick or a stray code here just starts the next pass.
    if (is_menu_key(st, kit.button_menu(menu, poll.geth()))) break;
  }

  st.DELAYTIME = kNormalTick;
  kit._TextColor = 0;
  panel.parameters_init();
}

}  // namespace kvr
