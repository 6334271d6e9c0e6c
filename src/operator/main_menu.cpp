// SPDX-License-Identifier: MIT

#include "operator/main_menu.h"

#include <algorithm>

#include "shared/key_codes.h"

namespace kvr {

// Lays out two rows of seven buttons in one shared menu. The captions come from set m, but the key
// codes are KP in both sets, so is_menu_key recognises a returned code whichever captions are up.
// The lamps are drawn apart from the buttons, lamp i taking its state from bit i of ZT.
int MainMenu::mainmenu(int m) {
  ui::arrange_menu(menu, 3, 370, 592, 100, buttons_.data(), 14);
  // The main menu leaves on Ctrl+Q (the right button ends the program) and
  // starts on its fifth button.
  menu.quit_key2 = code::kCtrlQ;
  menu.current = 4;
  for (int j = 0; j < 14; ++j) {
    ui::ButtonType& b = buttons_[j];
    // Multiplying before dividing spreads the remainder: column 6 starts at 6 * 592 / 7 = 507, not
    // at 6 * 84 = 504.
    b.x = static_cast<int16_t>((j % 7) * 592 / 7);
    b.y = static_cast<int16_t>((j / 7) * 40);
    b.w = 592 / 7;
    b.h = 34;
    b.butncolor = 0x8F70;
    b.pushcolor = 0x8C4F;
    b.fonttimes = 0x0101;
    b.name = st_.KEYSTR[m == 0 ? 0 : 1][j];
    b.key = st_.KP[j];
    b.pressed = st_.KP[j];
    b.high = 2;
    b.lock = 0;
    b.fun = nullptr;
  }
  return kit_.button_menu(menu, 0);
}

bool is_menu_key(const State& st, uint16_t key) { return std::find(st.KP.begin(), st.KP.end(), key) != st.KP.end(); }

void MainMenu::lamp_labels() {
  for (int i = 0; i < 6; ++i) kit_.outxys(lamp_label_col(i), lamp_y(i), 1, st_.zj_state[i]);
}

void MainMenu::lamp() {
  kit_.delight_mouse();
  for (int i = 0; i < 6; ++i)
    kit_.putxys(lamp_glyph_col(i), lamp_y(i), 4, 15, (st_.ZT >> i) & 1 ? st_.lamp_on : st_.lamp_off);
  kit_.light_mouse();
}

}  // namespace kvr
