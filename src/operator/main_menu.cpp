// SPDX-License-Identifier: MIT

#include "operator/main_menu.h"

#include <algorithm>

#include "shared/key_codes.h"

namespace kvr {

int MainMenu::mainmenu(int m) {
  menu.col = 3;
  menu.line = 370;
  menu.width = 592;
  menu.high = 100;
  menu.arrow_ctrl = 1;
  menu.fixed = 1;
  menu.quit_key1 = code::kEsc;
  menu.quit_key2 = code::kCtrlQ;
  menu.press_key1 = code::kEnter;
  menu.press_key2 = code::kSpace;
  menu.forward1 = code::kDown;
  menu.forward2 = code::kRight;
  menu.backward1 = code::kUp;
  menu.backward2 = code::kLeft;
  menu.buttons = buttons_.data();
  menu.button_count = 14;
  menu.pop_up = 0;
  menu.current = 4;
  menu.saveimage = 0;
  menu.disp_fun = nullptr;
  for (int j = 0; j < 14; ++j) {
    ui::ButtonType& b = buttons_[j];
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
