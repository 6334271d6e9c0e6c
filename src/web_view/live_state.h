// SPDX-License-Identifier: MIT

// What the live page shows, as the instrument has it in one pass: the
// eight figures of the panel with their names and units, the six lamps,
// the instrument's date and time, and the active alarms. The program fills
// it (it knows how the panel writes a figure); the web view sends it as
// JSON to every browser watching.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace kvr::web {

struct LiveFigure {
  std::string name;  // UTF-8, as on the panel
  std::string unit;
  std::string text;  // the value as the panel shows it
};

struct LiveLamp {
  std::string name;
  bool on = false;
};

struct LiveState {
  std::array<LiveFigure, 8> figures;
  std::array<LiveLamp, 6> lamps;
  std::string date;  // YYYY-MM-DD of the instrument's clock
  std::string time;  // HH:MM:SS
  double hole_depth_m = 0.0;
  // The alarms standing now, one line each, worded as their notices over
  // the curve window; empty while the alarms are off.
  std::vector<std::string> alarms;
};

// The state as one JSON object: {"figures":[{"name","unit","text"}…],
// "lamps":[{"name","on"}…],"date","time","hole_depth_m","alarms":[…]}.
std::string live_json(const LiveState& live);

// Text as a JSON string literal, quotes included.
std::string json_string(const std::string& utf8);

}  // namespace kvr::web
