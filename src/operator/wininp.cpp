// SPDX-License-Identifier: MIT

#include "operator/wininp.h"

#include "operator/event_poll.h"
#include "shared/gb2312.h"

namespace kvr {
namespace {

// Runs one number entry from opening to answer: wininp saves the screen, draws the window, lets
// the typing change a local copy, then leaves the yes/no question to confirm.
// InputWindowLayout::of computes the positions once, and the button records made from them serve
// both the drawing and the click test, so the two agree. The main menu goes to mode 1 on entry and
// back to 0 after either answer.
constexpr float kLowerBound = -1000000.0f;
constexpr float kUpperBound = 1000000.0f;
constexpr int kButtonH = 24;
constexpr uint32_t kSolid = 0xFFFF0000u;

// A press at the pointer lies on the button, its edges included.
bool on_button(const ui::ButtonType& b, int x, int y) {
  // With both edges counted, a 32-pixel button at x 260 takes presses from 260 to 292.
  return x >= b.x && x <= b.x + b.w && y >= b.y && y <= b.y + b.h;
}

}  // namespace

InputWindowLayout InputWindowLayout::of(int16_t col, int16_t line, int16_t width, bool titled) {
  InputWindowLayout l{};
  l.entry_col = col + 3;
  l.entry_y = line + (titled ? 27 : 8);
  // Two buttons with equal gaps left of, between and right of them; they
  // grow with the window in steps of one 16-pixel glyph.
  l.button_w = 8 * (2 + (2 * (width - 5)) / 7);
  // Integer division drops any remainder. At column 30 and width 15, button_w is 32, the gap (120
  // - 64 - 8) / 3 = 16, no_x 260 and yes_x 308.
  const int gap = (8 * width - 2 * l.button_w - 8) / 3;
  l.no_x = 8 * col + gap + 4;
  l.yes_x = 8 * col + 2 * gap + l.button_w + 4;
  l.button_y = l.entry_y + 18 + 4;
  return l;
}

void InputWindow::draw_button(const ui::ButtonType& b, bool pushed) {
  kit_.delight_mouse();
  kit_._DrawButton(b, 0, 0, pushed);
  kit_.light_mouse();
}

bool InputWindow::confirm(const ui::ButtonType& yes, const ui::ButtonType& no) {
  for (;;) {
    const uint16_t c = kit_.geth();
    if (c == code::kMouseLeft) {
      const bool on_yes = on_button(yes, kit_._MouseCol, kit_._MouseRow);
      // A press beside both buttons answers nothing; the loop waits for the next code.
      if (!on_yes && !on_button(no, kit_._MouseCol, kit_._MouseRow)) continue;
      draw_button(on_yes ? yes : no, true);
      kit_.till_mouse_pop(c);
      return on_yes;
    }
    if (c == code::kEnter || c == 'Y' || c == 'y') {
      draw_button(yes, true);
      return true;
    }
    if (c == code::kEsc || c == 'N' || c == 'n') {
      draw_button(no, true);
      return false;
    }
  }
}

int InputWindow::wininp(int16_t col, int16_t line, int16_t width, int16_t high, std::optional<std::string_view> title,
                        float* data, int16_t Dwidth, int16_t dec, bool secret) {
  // Typing changes this copy, so a no leaves the caller's value alone.
  float data1 = *data;
  main_menu_.mainmenu(1);

  // Must come before the frame is drawn, or the block put back would show the window itself.
  auto saved = kit_.getblock(col, line, width, high);
  const InputWindowLayout l = InputWindowLayout::of(col, line, width, title.has_value());
  kit_.delight_mouse();
  kit_._Box(8 * col, line, 8 * width, high);
  if (title) {
    kit_._Bar(8 * col + 4, line + 4, 8 * (width - 1), 22, kit_._TitleBk, kSolid);
    // A GB2312 character is two bytes and two text columns wide, so the byte count is the width in
    // columns: 8 bytes in a 15-column window start 3 columns in.
    const int t = static_cast<int>(title->size());
    kit_.putxys(col + (width - t) / 2, line + 8, kit_._TitleColor, kit_._TitleBk, *title);
  }
  kit_.light_mouse();

  // How the typing ended does not matter: the question always follows, and
  // data1 holds the number as typed.
  kit_.getxyf(l.entry_col, l.entry_y, &data1, Dwidth, dec, kLowerBound, kUpperBound, secret);

  const auto make_button = [&](int x, std::string_view label, uint16_t key) {
    ui::ButtonType b;
    b.x = static_cast<int16_t>(x);
    b.y = static_cast<int16_t>(l.button_y);
    b.w = static_cast<int16_t>(l.button_w);
    b.h = kButtonH;
    b.butncolor = kit_._BarColor;
    b.pushcolor = kit_._BarColor;
    b.fonttimes = 0x0101;
    b.name = std::string(label);
    b.key = key;
    b.pressed = key;
    b.high = 1;
    return b;
  };
  const ui::ButtonType no = make_button(l.no_x, gb("否"), 'N');
  const ui::ButtonType yes = make_button(l.yes_x, gb("是"), 'Y');
  draw_button(yes, false);
  draw_button(no, false);

  const bool answer = confirm(yes, no);

  kit_.delight_mouse();
  kit_.putblock(col, line, width, high, std::move(saved));
  kit_.light_mouse();
  main_menu_.mainmenu(0);

  if (!answer) return 0;
  *data = data1;
  return 1;
}

}  // namespace kvr
