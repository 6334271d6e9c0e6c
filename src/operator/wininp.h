// SPDX-License-Identifier: MIT

// The numeric input window: the one pop-up through which the operator types
// a number (parameters, ranges, measured values, the access password). While
// it is open the fourteen main-menu buttons are the numeric keypad, so that a
// number can be entered with the mouse alone. Every wait goes through the
// kit's key reader (the instrument's event poll), so sampling and the clock
// keep running underneath.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "operator/main_menu.h"
#include "ui/kit.h"

namespace kvr {

// Where the window's parts lie, in pixels, for a window at text column
// `col`, pixel row `line`, `width` columns wide; with or without a title.
struct InputWindowLayout {
  int entry_col;  // text column of the entry field
  int entry_y;
  int button_w;  // both buttons are button_w × 24
  int no_x;      // "否"
  int yes_x;     // "是"
  int button_y;

  static InputWindowLayout of(int16_t col, int16_t line, int16_t width, bool titled);
};

class InputWindow {
 public:
  InputWindow(ui::Kit& kit, MainMenu& main_menu) : kit_(kit), main_menu_(main_menu) {}

  // Opens the window (frame 8·col, line, 8·width × high; title bar and
  // centred GB2312 title unless `title` is nullopt), lets the operator type a
  // number of Dwidth characters with dec decimals (bounded to ±1000000),
  // then asks "是"/"否". Returns 1 and stores the typed value in *data on
  // yes; returns 0 with *data untouched on no. The screen under the window
  // and the command labels of the main menu are restored either way. A
  // secret entry (a password) shows one '*' per typed character.
  int wininp(int16_t col, int16_t line, int16_t width, int16_t high, std::optional<std::string_view> title, float* data,
             int16_t Dwidth, int16_t dec, bool secret = false);

 private:
  // Waits for "是" (true) or "否" (false) by mouse or key; every other
  // event is ignored.
  bool confirm(const ui::ButtonType& yes, const ui::ButtonType& no);
  void draw_button(const ui::ButtonType& b, bool pushed);

  ui::Kit& kit_;
  MainMenu& main_menu_;
};

}  // namespace kvr
