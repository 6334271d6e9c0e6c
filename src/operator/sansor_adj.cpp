// SPDX-License-Identifier: MIT

#include "operator/sansor_adj.h"

#include <array>
#include <cstdio>

#include "acquisition/auto_calibration.h"
#include "settings/calibration_file.h"
#include "shared/gb2312.h"

namespace kvr {
namespace {

constexpr int kEntries = 36;
constexpr int kPerColumn = 12;
constexpr uint16_t kFastTick = 10;  // hundredths
constexpr uint16_t kNormalTick = 100;
constexpr int kBlack = 0, kWhite = 15, kBlue = 1;
constexpr const char* kLabels[6] = {"标定", "下一个", "上一个", "自动", "保存", "恢复"};

int entry_col(int k) { return 4 + 16 * (k / kPerColumn); }
int entry_y(int k) { return 76 + 18 * (k % kPerColumn); }
// The count starts five characters into the entry's text, after the
// two-digit metre number, the letter m and two blanks.
int count_col(int k) { return entry_col(k) + 5; }

std::string count_text(int32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%6ld", static_cast<long>(v));
  return buf;
}

void draw_entry(SettingsScreen& s, int k) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%2dm  %6ld", k, static_cast<long>(s.st.JCBM[k]));
  s.kit.delight_mouse();
  s.kit.putxys(entry_col(k), entry_y(k), kBlack, kWhite, buf);
  s.kit.light_mouse();
}

void draw_table(SettingsScreen& s) {
  for (int k = 0; k < kEntries; ++k) draw_entry(s, k);
}

// The count part of entry k: the live counter (white on blue) while the
// entry is the current one, its table value (black on white) otherwise.
void draw_count(SettingsScreen& s, int k, bool live) {
  s.kit.delight_mouse();
  if (live)
    s.kit.putxys(count_col(k), entry_y(k), kWhite, kBlue, count_text(s.st.HHH));
  else
    s.kit.putxys(count_col(k), entry_y(k), kBlack, kWhite, count_text(s.st.JCBM[k]));
  s.kit.light_mouse();
}

}  // namespace

void auto_adj(SettingsScreen& s) {
  const auto table = auto_adj_table(DrumLine::of(s.st));
  if (!table) {
    s.kit.ask(10, 100, 20, 100, gb("滚筒参数错误"), gb("不能自动标定"));
    return;
  }
  // The clock box says so until its next update.
  s.panel.disptime(1);
  s.depth.calibration_zeroing();
  for (int k = 1; k < kEntries; ++k) s.st.JCBM[k] = (*table)[k];
  draw_table(s);
}

void sansor_adj(SettingsScreen& s) {
  State& st = s.st;
  st.DELAYTIME = kFastTick;

  std::array<ui::ButtonType, 6> buttons;
  for (int b = 0; b < 6; ++b) {
    buttons[b] = SettingsScreen::value_button(61 * b, 0, 60, 34, static_cast<uint16_t>('A' + b), 2);
    buttons[b].name = gb(kLabels[b]);
  }
  ui::ButtonMenu menu;
  ui::arrange_menu(menu, 3, 310, 6 * 61, 40, buttons.data(), 6);

  s.draw_frame("绞车传感器标定");
  for (int j = 0; j < 3; ++j) s.draw_name(4 + 16 * j, 48, gb("高度 脉冲数"));
  draw_table(s);
  s.kit.button_menu(menu, 0);

  int c = 0;  // the entry being worked on
  for (;;) {
    draw_count(s, c, true);
    const uint16_t key = s.next_key(menu);
    switch (key) {
      case 'A':  // "标定": entry 0 zeroes the counter; a zero count is not recorded
        if (c == 0)
          s.depth.calibration_zeroing();
        else if (st.HHH != 0)
          st.JCBM[c] = st.HHH;
        break;
      case 'B':  // "下一个": after 35 comes 0
        draw_count(s, c, false);
        c = (c + 1) % kEntries;
        break;
      case 'C':  // "上一个": stays at 0
        draw_count(s, c, false);
        if (c > 0) --c;
        break;
      case 'D':
        auto_adj(s);
        break;
      case 'E':
        s.saved(save_JCBM(st, s.workdir));
        break;
      case 'F':
        load_JCBM(st, s.workdir);
        draw_table(s);
        break;
      default:
        break;
    }
    if (is_menu_key(st, key)) break;
  }
  s.close();
  st.DELAYTIME = kNormalTick;
}

}  // namespace kvr
