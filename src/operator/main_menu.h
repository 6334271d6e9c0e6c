// SPDX-License-Identifier: MIT

// The 14-button main menu (relabelled as the numeric keypad of the input
// window) and the six status lamps.
#pragma once

#include <array>

#include "shared/state.h"
#include "ui/kit.h"

namespace kvr {

class MainMenu {
 public:
  MainMenu(State& st, ui::Kit& kit) : st_(st), kit_(kit) {}

  // Fills `menu` with label set m (0 commands, 1 keypad) and draws it.
  // Returns the result of the drawing call of button_menu.
  int mainmenu(int m);
  // Redraws the six lamp glyphs from ZT.
  void lamp();
  // Draws the six lamp labels (start-up).
  void lamp_labels();

  ui::ButtonMenu menu;

 private:
  State& st_;
  ui::Kit& kit_;
  std::array<ui::ButtonType, 14> buttons_{};
};

// One of the fourteen main-menu key codes KP: a screen drawn over the
// panel closes when one comes back.
bool is_menu_key(const State& st, uint16_t key);

// Lamp i's label column and glyph column (8-pixel columns) and pixel row.
constexpr int lamp_label_col(int i) { return 52 + 9 * (i % 3); }
constexpr int lamp_glyph_col(int i) { return 57 + 9 * (i % 3); }
constexpr int lamp_y(int i) { return 50 + 20 * (i / 3); }

}  // namespace kvr
