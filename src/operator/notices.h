// SPDX-License-Identifier: MIT

// Standing notices: what the operator must know of that needs no answer and
// must not stop the instrument — an alarm that stands, a store whose writes
// the disk refuses, the hole at the instrument's depth limit. Each stands
// while its condition lasts, in the message-box style of the kit's question
// box, over the curve window (which shows only history already recorded),
// one under the other — the alarms first, then the others in a fixed order
// — so that the eight figures of the panel stay in view and keep running.
// The window has room for three; a notice beyond them waits for a place.
// When one goes the curve window is redrawn.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "ui/kit.h"

namespace kvr {

class Notices {
 public:
  enum Kind { kHistoryWrites, kCmosWrites, kDepthLimit, kAlarmLogWrites, kKinds };
  using Standing = std::array<bool, kKinds>;
  // A notice whose text changes (an alarm with its value): title and
  // prompt, GB2312.
  struct Text {
    std::string title;
    std::string prompt;
  };

  // Boxes of 20 text columns by 60 pixels from column 53, one every 64
  // pixel rows from row 120: up to three fit in the curve window.
  static constexpr int kCol = 53, kWidthCols = 20, kHeight = 60, kTop = 120, kPitch = 64, kPlaces = 3;

  explicit Notices(ui::Kit& kit);

  // Repaints the curve window; called when a notice goes.
  std::function<void()> curve_redraw;

  // Sets which notices stand, with the alarms' above the others, and
  // paints them (again: a screen drawn over the window since is mended too).
  void show(const Standing& standing, std::vector<Text> alarms = {});
  // Paints the standing notices; after the curve window was redrawn.
  void paint();
  const Standing& standing() const { return standing_; }

 private:
  ui::Kit& kit_;
  // How many notices stand.
  int count() const;
  Standing standing_{};
  std::vector<Text> alarms_;
  // Title and prompt of each kind (GB2312).
  std::array<std::array<std::string, 2>, kKinds> texts_;
};

}  // namespace kvr
