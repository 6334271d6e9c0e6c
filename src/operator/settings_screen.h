// SPDX-License-Identifier: MIT

// What the settings screens (system parameters, common settings, sensor
// ranges, encoder calibration) have in common: they draw over the
// measurement panel in one frame, choose values from a grid of buttons
// with the same keys and colours, wait through the event poll (so
// sampling goes on underneath), and close only when a main-menu code
// comes back: a click on any of the fourteen main-menu buttons below
// them, or a digit, '.', '-' or Backspace typed on the keyboard. That code
// is consumed; its command is not run. Esc and the right mouse button do
// not close them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "acquisition/depth.h"
#include "operator/event_poll.h"
#include "operator/main_menu.h"
#include "operator/panel.h"
#include "operator/wininp.h"
#include "platform/clock.h"
#include "shared/state.h"
#include "ui/kit.h"

namespace kvr {

struct SettingsScreen {
  State& st;
  ui::Kit& kit;
  MainMenu& main_menu;
  InputWindow& window;
  Panel& panel;
  DepthTracker& depth;
  Clock& clock;
  std::filesystem::path workdir;  // where the parameter, calibration and clock files live

  // The panel frame (x 16, y 14, 392 × 346, white), the red title at
  // column 20, y 20, and its underline.
  void draw_frame(std::string_view title_utf8);
  // A row or column name in black.
  void draw_name(int col, int y, std::string_view gb_text);

  // A value button at (x, y) from the menu origin, w × h, answering with
  // `key` (also its keyboard code): black on light grey, white on red while
  // it is the current one.
  static ui::ButtonType value_button(int x, int y, int w, int h, uint16_t key, int16_t bevel);

  // The next code: what the screen's menu makes of the next event read
  // through the kit's key reader (the event poll), or the code of the
  // main-menu button the operator clicked, which the screen's menu never
  // sees, so that a click on "通道检查" is not taken for Enter.
  uint16_t next_key(ui::ButtonMenu& menu);

  // The input window as every settings screen opens it (column 30, y 200,
  // 15 columns by 80 pixels); 1 when the value was accepted.
  int input(std::string_view gb_title, float* value, int width, int decimals);
  // The same, titled "name:unit" and with the width and decimals of a label.
  int input(const Label& l, float* value);

  // Tells the operator of a save that did not reach the disk, with the
  // box "存盘失败" / "修改未存入磁盘"; the values stay in memory, and the
  // next save writes them with the rest. True when it was saved.
  bool saved(bool ok);

  // An entered position the depth rules do not take is told with the box
  // "<value>错误" (the title given) over "只能为0至6000米" (a hole depth or
  // bit position outside 0 … 6000 m) or "超出计数范围" (a count beyond its
  // 32 bits). True when the entry is taken.
  bool taken(PositionEntry entry, std::string_view value_error_utf8);

  // Leaves the screen: the measurement panel is drawn again.
  void close();
};

}  // namespace kvr
