// SPDX-License-Identifier: MIT

#include "operator/modify_parameters.h"

#include <array>

#include "settings/clock_offset_file.h"
#include "settings/parameter_file.h"
#include "shared/gb2312.h"
#include "shared/truncate.h"

namespace kvr {
namespace {

// The parameters before the spare ones, and the measured values down to
// the height above bottom.
constexpr int kParameters = xxx::kFirstSpare;
constexpr int kMeasured = yyy::kAboveBottom + 1;
constexpr int kButtons = kParameters + kMeasured;
constexpr uint16_t kFirstMeasuredKey = 'A' + kParameters;  // 'U'

// The editor's menu at column 11 (x 88), y 45: three columns of ten.
constexpr int16_t kMenuCol = 11, kMenuY = 45;
constexpr int kColumnStep = 128, kRowStep = 30;

const Label& label_of(const State& st, int i) { return i < kParameters ? st.XT[i] : st.YT[i - kParameters]; }
float value_of(const State& st, int i) { return i < kParameters ? st.XXX[i] : st.YYY[i - kParameters]; }

// The clock takes the operator's setting, which is kept across restarts;
// an impossible date or time changes nothing. Either way the caller
// redraws its display from the clock.
void set_clock(SettingsScreen& s, const DateTime& dt) {
  if (s.clock.set(dt)) s.saved(save_clock_offset(s.workdir, s.clock.offset_hundredths()));
}

void set_date(SettingsScreen& s, const DateTime& opened) {
  const int32_t n = trunc32(s.st.XXX[xxx::kDateField]);
  DateTime dt = s.clock.now();
  dt.date = date_record((opened.date.year - opened.date.year % 100) + n / 10000, (n / 100) % 100, n % 100);
  set_clock(s, dt);
  s.panel.dispdate();
}

void set_time(SettingsScreen& s, const DateTime& opened) {
  const int32_t n = trunc32(s.st.XXX[xxx::kTimeField]);
  DateTime dt = s.clock.now();
  dt.time = time_record(n / 10000, (n / 100) % 100, n % 100, opened.time.hundredths);
  set_clock(s, dt);
  s.panel.disptime(0);
}

// What an accepted parameter changes besides itself.
void apply_parameter(SettingsScreen& s, int i, const DateTime& opened) {
  State& st = s.st;
  switch (i) {
    case xxx::kDrillingInterval:
      update_XXX9(st);
      break;
    case xxx::kLagTime:
      st.CDXG = 1;  // the sampling cycle recomputes the lag depth at its next record
      break;
    case xxx::kDateField:
      set_date(s, opened);
      break;
    case xxx::kTimeField:
      set_time(s, opened);
      break;
    case xxx::kAutoSwitch:
      if (st.XXX[xxx::kAutoSwitch] != 0.0f)
        st.ZT |= zt::kAuto;
      else
        st.ZT &= static_cast<uint8_t>(~zt::kAuto);
      break;
    default:
      break;
  }
}

// The drawworks turns one way or the other: a direction other than 1 or
// −1 would scale or reverse every encoder pulse, so it is not taken.
bool acceptable(int i, float v) { return i != xxx::kDrawworksDirection || v == 1.0f || v == -1.0f; }

// True when the operator accepted a value the parameter may take; a
// refused drawworks direction is reported and leaves the parameter alone.
bool edit_parameter(SettingsScreen& s, int i, const DateTime& opened) {
  State& st = s.st;
  float typed = st.XXX[i];
  if (s.input(st.XT[i], &typed) != 1) return false;
  if (!acceptable(i, typed)) {
    s.kit.ask(10, 100, 20, 100, gb("绞车转向错误"), gb("只能为1或-1"));
    return false;
  }
  st.XXX[i] = typed;
  apply_parameter(s, i, opened);
  return true;
}

// Hole depth, bit position and hook height may be set, within what the
// depth rules take; the other measured values are the instrument's own.
// True when a new value was accepted.
bool edit_measured(SettingsScreen& s, int j) {
  State& st = s.st;
  if (j != yyy::kHoleDepth && j != yyy::kBitPosition && j != yyy::kHookHeight) {
    s.kit.ask(10, 100, 20, 100, gb("该参数不能修改"), "");
    return false;
  }
  float typed = st.YYY[j];
  if (s.input(st.YT[j], &typed) != 1) return false;
  DepthTracker& depth = s.depth;
  const bool taken = j == yyy::kHoleDepth     ? s.taken(depth.hole_depth_entry(typed), "井深错误")
                     : j == yyy::kBitPosition ? s.taken(depth.bit_position_entry(typed), "钻头位置错误")
                                              : s.taken(depth.hook_height_entry(typed), "大钩高度错误");
  if (!taken) return false;
  st.YYY[j] = typed;
  if (j == yyy::kHoleDepth) depth.GETZT(yyy::kHoleDepth);
  if (j == yyy::kBitPosition) depth.GETZT(yyy::kBitPosition);
  if (j == yyy::kHookHeight) depth.hook_height_entered(typed);
  return true;
}

}  // namespace

void modify_parameters(SettingsScreen& s) {
  State& st = s.st;
  // The century of a new date and the hundredths of a new time come from
  // the clock as it read on opening.
  const DateTime opened = s.clock.now();
  const DateRecord& d = opened.date;
  const TimeRecord& t = opened.time;
  st.XXX[xxx::kDateField] = static_cast<float>(int32_t{d.year % 100} * 10000 + d.month * 100 + d.day);
  st.XXX[xxx::kTimeField] = static_cast<float>(int32_t{t.hour} * 10000 + t.minute * 100 + t.second);

  std::array<ui::ButtonType, kButtons> buttons;
  for (int i = 0; i < kButtons; ++i) {
    buttons[i] = SettingsScreen::value_button(kColumnStep * (i / 10), kRowStep * (i % 10), 60, 30,
                                              static_cast<uint16_t>('A' + i), 1);
    buttons[i].name = label_text(label_of(st, i), value_of(st, i));
  }
  ui::ButtonMenu menu;
  ui::arrange_menu(menu, kMenuCol, kMenuY, 52 * 8, 300, buttons.data(), kButtons);

  s.draw_frame("系统参数设置");
  for (int k = 0; k < 10; ++k) {
    s.draw_name(3, 48 + kRowStep * k, st.XT[k].name);
    s.draw_name(19, 48 + kRowStep * k, st.XT[10 + k].name);
    if (k < kMeasured) s.draw_name(35, 48 + kRowStep * k, st.YT[k].name);
  }
  s.kit.button_menu(menu, 0);

  for (;;) {
    const uint16_t key = s.next_key(menu);
    if (key >= 'A' && key < kFirstMeasuredKey) {
      // Saved with the date and time fields as they stand.
      const int i = key - 'A';
      if (edit_parameter(s, i, opened)) {
        buttons[i].name = label_text(st.XT[i], st.XXX[i]);
        s.kit._DrawButtonMenu(menu);
        s.saved(save_parameters(st, s.workdir));
      }
    } else if (key >= kFirstMeasuredKey && key < 'A' + kButtons) {
      const int j = key - kFirstMeasuredKey;
      if (edit_measured(s, j)) {
        buttons[kParameters + j].name = label_text(st.YT[j], st.YYY[j]);
        s.kit._DrawButtonMenu(menu);
      }
    } else if (is_menu_key(st, key)) {
      break;
    }
  }
  s.close();
}

}  // namespace kvr
