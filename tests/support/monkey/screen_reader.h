// SPDX-License-Identifier: MIT

// What the instrument's screen shows, read from its pixels as the operator
// sees them: which screen stands over the measurement panel (the panel
// itself, a settings screen, the channel check), which dialog is open over
// it and with which title, whether the main screen is whole (no dialog left
// behind, the menu showing its commands) and what the time box shows. The
// pictures it compares with are drawn by a kit of its own, with the
// instrument's font and the instrument's own drawing routines.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "operator/instrument.h"
#include "support/kit_fixture.h"

namespace kvr::monkey {

// The screen drawn over the measurement panel's place.
enum class Base { kMain, kChannelCheck, kSystemParameters, kCommonSettings, kSensorRanges, kCalibration, kUnknown };
// The dialog open over it, if any.
enum class Overlay { kNone, kAsk, kPasswordWindow, kInputWindow };

struct Sight {
  Base base = Base::kUnknown;
  Overlay overlay = Overlay::kNone;
  std::string title;  // of a question box or a password window (UTF-8); empty when not known

  // "main", "channel check", "system parameters + input window",
  // "main + ask 软盘错误" …
  std::string name() const;
  bool service_screen() const { return base == Base::kChannelCheck || base == Base::kCalibration; }
  bool main_alone() const { return base == Base::kMain && overlay == Overlay::kNone; }
  bool operator==(const Sight&) const = default;
};

// The rectangle x0 ≤ x < x1, y0 ≤ y < y1.
struct Rect {
  int x0, y0, x1, y1;
};

class ScreenReader {
 public:
  ScreenReader();

  Sight look(const Screen& screen) const;

  // Empty when the measurement panel and the main menu look as the panel's
  // and the menu's own drawing routines draw them now, from the shared
  // state (the eight figure boxes aside, whose contents the panel refresh
  // keeps); else where they differ.
  std::string main_screen_difference(Instrument& inst);

  // The time box shows the time of `at` as the clock box draws it.
  bool time_box_shows_time(const Screen& screen, const DateTime& at);
  // The time box shows text T of the panel's disptime(T) (1 "请稍候...", 2 "请重开机").
  bool time_box_shows(const Screen& screen, int T);

 private:
  struct Picture {
    Rect at;
    std::vector<uint8_t> pixels;
  };
  static Picture capture(const Screen& screen, Rect at);
  static bool shows(const Screen& screen, const Picture& p);
  const Picture& time_box_of(const DateTime& at);
  // The rows of the panel in spans, the figure boxes left out.
  struct Span {
    int y, x0, x1;
  };
  const std::vector<Span>& panel_spans();
  // The whole screen as the panel and the menu draw themselves, in display
  // set DS with menu button `current` highlighted (figures of 0).
  const std::vector<uint8_t>& main_picture(uint8_t DS, int16_t current, uint8_t box_line_colour);

  test::KitFixture ref_;
  std::vector<std::pair<Base, Picture>> frame_titles_;
  std::map<std::vector<uint8_t>, std::string> ask_titles_;
  std::map<std::vector<uint8_t>, std::string> password_titles_;
  std::array<Picture, 3> time_box_texts_;
  // The last time pictures drawn, by hundredths of the day.
  std::map<int64_t, Picture> time_boxes_;
  std::map<int, std::vector<uint8_t>> main_pictures_;
  std::vector<Span> panel_spans_;
};

}  // namespace kvr::monkey
