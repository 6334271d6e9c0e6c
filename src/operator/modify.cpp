// SPDX-License-Identifier: MIT

#include "operator/modify.h"

#include <array>

#include "settings/parameter_file.h"
#include "shared/gb2312.h"

namespace kvr {
namespace {

constexpr int kRows = 5;
enum Row { kJoint, kLagTime, kBitPosition, kAboveBottom, kHookHeight };

// The editor's own labels: the window titles read "name:unit", so the
// three positions show "mm" although, like everything else, they are
// entered in metres.
std::array<Label, kRows> labels() {
  return {Label{gb("单根长度"), "", "5", "2"}, Label{gb("迟到时间"), "", "6", "2"},
          Label{gb("钻头位置"), gb("mm"), "7", "2"}, Label{gb("井底上空"), gb("mm"), "7", "2"},
          Label{gb("大钩高度"), gb("mm"), "7", "2"}};
}

// Takes an accepted value; false when the depth rules refuse the position
// it gives (the operator is told, and nothing changes).
bool apply(SettingsScreen& s, int row, float v) {
  State& st = s.st;
  switch (row) {
    case kJoint:
      st.YYY[yyy::kJointLength] = v;  // added to the bit position when the pump is next switched on
      return true;
    case kLagTime:
      st.XXX[xxx::kLagTime] = v;
      st.CDXG = 1;
      s.saved(save_parameters(st, s.workdir));
      return true;
    case kBitPosition:
    case kAboveBottom: {
      const float bit = row == kBitPosition ? v : st.YYY[yyy::kHoleDepth] - v;
      if (!s.taken(s.depth.bit_position_entry(bit), "钻头位置错误")) return false;
      st.YYY[yyy::kBitPosition] = bit;
      s.depth.GETZT(yyy::kBitPosition);
      return true;
    }
    case kHookHeight:
      if (!s.taken(s.depth.hook_height_entry(v), "大钩高度错误")) return false;
      s.depth.hook_height_entered(v);
      return true;
    default:
      return false;
  }
}

}  // namespace

void modify(SettingsScreen& s) {
  State& st = s.st;
  // The labels keep showing these copies; only an accepted entry changes one.
  std::array<float, kRows> XX = {st.YYY[yyy::kJointLength], st.XXX[xxx::kLagTime], st.YYY[yyy::kBitPosition],
                                 st.YYY[yyy::kAboveBottom], st.YYY[yyy::kHookHeight]};
  const std::array<Label, kRows> XT = labels();

  std::array<ui::ButtonType, kRows> buttons;
  for (int i = 0; i < kRows; ++i) {
    buttons[i] = SettingsScreen::value_button(0, 30 * i, 60, 30, static_cast<uint16_t>('A' + i), 1);
    buttons[i].name = label_text(XT[i], XX[i]);
  }
  ui::ButtonMenu menu;
  ui::arrange_menu(menu, 11, 45, 52 * 8, 300, buttons.data(), kRows);

  s.draw_frame("常用参数设置");
  for (int i = 0; i < kRows; ++i) s.draw_name(3, 48 + 30 * i, XT[i].name);
  s.kit.button_menu(menu, 0);

  for (;;) {
    const uint16_t key = s.next_key(menu);
    if (key >= 'A' && key < 'A' + kRows) {
      const int i = key - 'A';
      float typed = XX[i];
      if (s.input(XT[i], &typed) == 1 && apply(s, i, typed)) {
        XX[i] = typed;
        buttons[i].name = label_text(XT[i], XX[i]);
        s.kit._DrawButtonMenu(menu);
      }
    } else if (is_menu_key(st, key)) {
      break;
    }
  }
  s.close();
}

}  // namespace kvr
