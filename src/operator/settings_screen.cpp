// SPDX-License-Identifier: MIT

#include "operator/settings_screen.h"

#include "shared/gb2312.h"

namespace kvr {
namespace {

constexpr int kWhite = 15, kRed = 4, kBlack = 0;
constexpr uint16_t kNormalColours = 0x8f70;  // black on light grey, white and dark-grey bevel
constexpr uint16_t kPushedColours = 0x8c4f;  // white on red, light-red and dark-grey bevel

}  // namespace

void SettingsScreen::draw_frame(std::string_view title_utf8) {
  kit._Background = kWhite;
  kit._Xtimes = 1;
  kit._Ytimes = 1;
  kit.delight_mouse();
  kit._Box(16, 14, 392, 346);
  kit.outxys(20, 20, kRed, gb(title_utf8));
  kit._Block(20, 38, 15, 2, kRed);
  kit.light_mouse();
}

void SettingsScreen::draw_name(int col, int y, std::string_view gb_text) {
  kit.delight_mouse();
  kit.outxys(col, y, kBlack, gb_text);
  kit.light_mouse();
}

ui::ButtonType SettingsScreen::value_button(int x, int y, int w, int h, uint16_t key, int16_t bevel) {
  ui::ButtonType b;
  b.x = static_cast<int16_t>(x);
  b.y = static_cast<int16_t>(y);
  b.w = static_cast<int16_t>(w);
  b.h = static_cast<int16_t>(h);
  b.butncolor = kNormalColours;
  b.pushcolor = kPushedColours;
  b.fonttimes = 0x0101;
  b.key = key;
  b.pressed = key;
  b.high = bevel;
  return b;
}

uint16_t SettingsScreen::next_key(ui::ButtonMenu& menu) {
  // The event poll hands a fresh click to the main menu, which marks the
  // code of a button it chose; a mark left from an earlier click (the
  // keypad of an input window) must not count for this event.
  main_menu.menu.click_pending = false;
  const uint16_t c = kit.geth();
  if (main_menu.menu.click_pending) {
    main_menu.menu.click_pending = false;
    return c;
  }
  return kit.button_menu(menu, c);
}

int SettingsScreen::input(std::string_view gb_title, float* value, int width, int decimals) {
  return window.wininp(30, 200, 15, 80, gb_title, value, static_cast<int16_t>(width), static_cast<int16_t>(decimals));
}

int SettingsScreen::input(const Label& l, float* value) {
  return input(l.name + ":" + l.unit, value, label_width(l), label_decimals(l));
}

bool SettingsScreen::saved(bool ok) {
  if (!ok) kit.ask(10, 100, 20, 100, gb("存盘失败"), gb("修改未存入磁盘"));
  return ok;
}

bool SettingsScreen::taken(PositionEntry entry, std::string_view value_error_utf8) {
  if (entry == PositionEntry::kTaken) return true;
  const char* why = entry == PositionEntry::kOutsideTheHole ? "只能为0至6000米" : "超出计数范围";
  kit.ask(10, 100, 20, 100, gb(value_error_utf8), gb(why));
  return false;
}

void SettingsScreen::close() {
  kit._TextColor = 0;
  panel.parameters_init();
}

}  // namespace kvr
