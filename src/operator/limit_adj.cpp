// SPDX-License-Identifier: MIT

#include "operator/limit_adj.h"

#include <array>

#include "settings/parameter_file.h"
#include "shared/gb2312.h"

namespace kvr {
namespace {

// Edits the range table through a menu of 24 buttons, eight rows of three. A cell's number j gives
// its button, its place in the table and its key letter from 'A' to 'X', so the three must stay in
// step. Each accepted value is saved before the next key is read.
constexpr int kCells = 24;
constexpr int kColumns = 3;
// The third column of the three alarm-limit rows, which nothing reads.
constexpr bool is_locked(int j) { return j / kColumns >= ad::kGasAlarm && j % kColumns == ad::kZero; }

// Example: j = 16 is row 5, column 1, and its key is 'Q'.
float& cell(State& st, int j) { return st.AD[j / kColumns][j % kColumns]; }

// The same 7 and 2 are passed to the input call below; change them together.
const Label kCellFormat{"", "", "7", "2"};

}  // namespace

void limit_adj(SettingsScreen& s) {
  State& st = s.st;
  std::array<ui::ButtonType, kCells> buttons;
  for (int j = 0; j < kCells; ++j) {
    buttons[j] = SettingsScreen::value_button(80 * (j % kColumns), 30 * (j / kColumns), 80, 30,
                                              static_cast<uint16_t>('A' + j), 1);
    buttons[j].name = label_text(kCellFormat, cell(st, j));
    buttons[j].lock = is_locked(j) ? 1 : 0;
  }
  ui::ButtonMenu menu;
  ui::arrange_menu(menu, 20, 70, 52 * 8, 240, buttons.data(), kCells);

  s.draw_frame("传感器量程设置");
  s.draw_name(20, 48, gb("量程上限"));
  s.draw_name(30, 48, gb("量程下限"));
  s.draw_name(40, 48, gb("零位(基值)"));
  for (int i = 0; i < 8; ++i) s.draw_name(4, 78 + 30 * i, st.LMT[i]);
  s.kit.button_menu(menu, 0);

  for (;;) {
    const uint16_t key = s.next_key(menu);
    // The menu hands back a locked button's letter unchosen.
    if (key >= 'A' && key < 'A' + kCells && !is_locked(key - 'A')) {
      const int j = key - 'A';
      // Input works on the cell itself through the pointer; on a result other than 1 neither the
      // button nor the file is updated.
      if (s.input(gb("量程标定"), &cell(st, j), 7, 2) == 1) {
        buttons[j].name = label_text(kCellFormat, cell(st, j));
        s.saved(save_parameters(st, s.workdir));
        s.kit._DrawButtonMenu(menu);
      }
    } else if (is_menu_key(st, key)) {
      break;
    }
  }
  s.close();
}

}  // namespace kvr
