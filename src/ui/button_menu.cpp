// SPDX-License-Identifier: MIT

// Button menus: drawing, keyboard choice, the movable highlight and mouse
// clicks.
#include "ui/kit.h"
#include "ui/raster.h"

namespace kvr::ui {
namespace {

// Nibble 0 is the lowest four bits: the colour word 0x8F70 gives text 0, face 7, light edge 15 and
// dark edge 8.
int nibble(uint16_t word, int n) { return (word >> (4 * n)) & 0x0F; }

// A slot left at 0 is unused. Without the test for 0, a pass with no key would match every unused
// slot.
bool is_chosen_by(uint16_t key, uint16_t a, uint16_t b) { return key != 0 && (key == a || key == b); }

}  // namespace

void Kit::draw_button_in(const ButtonType& b, int origin_x, int origin_y, uint16_t colours, bool pushed) {
  int x = origin_x + b.x, y = origin_y + b.y, w = b.w, h = b.h;
  if (w <= 0 || h <= 0) return;
  int text = nibble(colours, 0), face = nibble(colours, 1), light = nibble(colours, 2), dark = nibble(colours, 3);
  // Hides are counted, so this call must pair with light_mouse at the end. The return for an empty
  // button comes before it and leaves the count balanced.
  delight_mouse();
  fill_rect(screen_, x, y, w, h, face);
  if (b.high != 0) {
    draw_rectangle(x, y, x + w - 1, y + h - 1, _BoxLineColor);
    // Raised: light top/left, dark bottom/right; pushed the other way round.
    int edge = b.high < 0 ? -b.high : b.high;
    // _Hole puts its first colour on the bottom and right edges, so the raised look comes from
    // passing the two swapped.
    if (pushed)
      _Hole(x + 1, y + 1, w - 2, h - 2, light, dark, edge);
    else
      _Hole(x + 1, y + 1, w - 2, h - 2, dark, light, edge);
  }
  // 0x0201 means normal width and double height; a zero byte counts as 1.
  int xt = b.fonttimes & 0xFF, yt = b.fonttimes >> 8;
  if (xt == 0) xt = 1;
  if (yt == 0) yt = 1;
  int tw = Fonts::text_width(b.name) * xt, th = Fonts::kGlyphHeight * yt;
  // Centred, then moved one pixel right and down while pushed. Four ASCII characters at single
  // size in an 80-pixel button start at (80 - 32) / 2 = 24.
  int shift = pushed ? 1 : 0;
  draw_text(x + (w - tw) / 2 + shift, y + (h - th) / 2 + shift, text, -1, b.name, xt, yt);
  light_mouse();
}

void Kit::_DrawButton(const ButtonType& b, int origin_x, int origin_y, bool pushed) {
  draw_button_in(b, origin_x, origin_y, pushed ? b.pushcolor : b.butncolor, pushed);
}

// button_menu may pass an old current index that names no button, so the range is checked here.
// The highlighted button takes the push colour but keeps its raised edge.
void Kit::draw_menu_button(ButtonMenu& menu, int index, bool pushed) {
  if (!menu.buttons || index < 0 || index >= menu.button_count) return;
  const ButtonType& b = menu.buttons[index];
  bool highlighted = pushed || (menu.arrow_ctrl && index == menu.current);
  draw_button_in(b, menu.col * 8, menu.line, highlighted ? b.pushcolor : b.butncolor, pushed);
}

void Kit::_DrawButtonMenu(ButtonMenu& menu) {
  // Runs before the buttons, so they are drawn over whatever it paints.
  if (menu.disp_fun) menu.disp_fun();
  for (int i = 0; i < menu.button_count; ++i) draw_menu_button(menu, i, false);
}

uint16_t Kit::choose(ButtonType& b) { return b.fun ? b.fun() : b.key; }

// Called once per key read, including passes with key 0. Returns the chosen button's result, 0
// when the key was used up or there was none, and otherwise the key itself, for the caller to
// handle.
uint16_t Kit::button_menu(ButtonMenu& menu, uint16_t key) {
  if (!menu.buttons || menu.button_count <= 0) return key;
  int n = menu.button_count;
  if (menu.pop_up == 0) {
    // The save must come before the drawing. Widths round up to whole columns: 100 pixels take 13
    // columns, or 104 pixels.
    if (menu.saveimage) menu.block = getblock(menu.col, menu.line, (menu.width + 7) / 8, menu.high);
    _DrawButtonMenu(menu);
    menu.pop_up = 1;
  }
  if (menu.click_pending) {
    // Cleared whatever the key is, so the exemption lasts for one call; a different key is handled
    // normally below.
    menu.click_pending = false;
    if (key != 0 && key == menu.clicked_key) return key;
  }
  // Tested after the drawing above, so a call without a key is enough to bring the menu up.
  if (key == 0) return 0;

  // Esc quits even when neither quit slot holds it. With pop_up back at 0, the next call saves and
  // draws the menu afresh.
  if (is_chosen_by(key, menu.quit_key1, menu.quit_key2) || key == code::kEsc) {
    menu.pop_up = 0;
    if (menu.block) putblock(menu.col, menu.line, (menu.width + 7) / 8, menu.high, std::move(menu.block));
    return key;
  }

  bool has_current = menu.arrow_ctrl && menu.current >= 0 && menu.current < n;
  if (menu.arrow_ctrl && is_chosen_by(key, menu.press_key1, menu.press_key2)) {
    // A locked current button takes the key and chooses nothing.
    if (!has_current || menu.buttons[menu.current].lock) return 0;
    return choose(menu.buttons[menu.current]);
  }

  int step = is_chosen_by(key, menu.forward1, menu.forward2)     ? 1
             : is_chosen_by(key, menu.backward1, menu.backward2) ? -1
                                                                 : 0;
  if (menu.arrow_ctrl && step != 0) {
    int from = has_current ? menu.current : 0;
    // The highlight passes over locked buttons; if all are locked it stays.
    for (int k = 1; k <= n; ++k) {
      // The second remainder keeps the index positive: from 0 stepping back among 4 buttons, -1
      // becomes 3. At k == n it returns to the start.
      int to = ((from + step * k) % n + n) % n;
      if (menu.buttons[to].lock) continue;
      int old = menu.current;
      // Set before the redraws, because draw_menu_button compares against it to pick the colours;
      // the old button then loses its highlight.
      menu.current = static_cast<int16_t>(to);
      draw_menu_button(menu, old, false);
      draw_menu_button(menu, to, false);
      break;
    }
    return 0;
  }

  for (int i = 0; i < n; ++i)
    if (!menu.buttons[i].lock && menu.buttons[i].pressed == key) return choose(menu.buttons[i]);

  if (key == code::kMouseLeft) {
    int ox = menu.col * 8, oy = menu.line;
    for (int i = 0; i < n; ++i) {
      const ButtonType& b = menu.buttons[i];
      int bx = ox + b.x, by = oy + b.y;
      // The right and bottom bounds are excluded: a button at x 10 with w 20 takes columns 10 to
      // 29.
      if (b.lock || _MouseCol < bx || _MouseCol >= bx + b.w || _MouseRow < by || _MouseRow >= by + b.h) continue;
      draw_menu_button(menu, i, true);
      // The button stays drawn as pushed until release, and its handler runs only after that.
      till_mouse_pop(key);
      draw_menu_button(menu, i, false);
      uint16_t chosen = choose(menu.buttons[i]);
      menu.click_pending = true;
      menu.clicked_key = chosen;
      return chosen;
    }
  }
  return key;
}

// Only the pointer to the buttons is stored, so the array must outlive the menu's use. pop_up 0
// makes the next button_menu call draw it.
void arrange_menu(ButtonMenu& menu, int16_t col, int16_t line, int16_t width, int16_t high, ButtonType* buttons,
                  int16_t count) {
  menu.col = col;
  menu.line = line;
  menu.width = width;
  menu.high = high;
  menu.arrow_ctrl = 1;
  menu.fixed = 1;
  menu.quit_key1 = code::kEsc;
  menu.quit_key2 = code::kMouseRight;
  menu.press_key1 = code::kEnter;
  menu.press_key2 = code::kSpace;
  menu.forward1 = code::kDown;
  menu.forward2 = code::kRight;
  menu.backward1 = code::kUp;
  menu.backward2 = code::kLeft;
  menu.buttons = buttons;
  menu.button_count = count;
  menu.pop_up = 0;
  menu.current = 0;
  menu.saveimage = 0;
  menu.disp_fun = nullptr;
}

}  // namespace kvr::ui
