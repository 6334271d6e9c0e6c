// SPDX-License-Identifier: MIT

#include "web_view/live_state.h"

#include <cmath>
#include <cstdio>

namespace kvr::web {

// Builds the live state's JSON by joining strings. live_json lays out the object and passes the
// texts through json_string, whose escapes keep raw line breaks out of the result.
std::string json_string(const std::string& utf8) {
  std::string out = "\"";
  for (char ch : utf8) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
    // characters; as unsigned they are copied unchanged.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

std::string live_json(const LiveState& live) {
  std::string j = "{\"figures\":[";
  for (size_t i = 0; i < live.figures.size(); ++i) {
    const LiveFigure& f = live.figures[i];
    j += (i ? "," : "") + std::string("{\"name\":") + json_string(f.name) + ",\"unit\":" + json_string(f.unit) +
         ",\"text\":" + json_string(f.text) + "}";
  }
  j += "],\"lamps\":[";
  for (size_t i = 0; i < live.lamps.size(); ++i)
    j += (i ? "," : "") + std::string("{\"name\":") + json_string(live.lamps[i].name) +
         ",\"on\":" + (live.lamps[i].on ? "true" : "false") + "}";
  char depth[32];
  // JSON has no NaN or infinity, so a depth that is not finite is sent as 0.00.
  std::snprintf(depth, sizeof depth, "%.2f", std::isfinite(live.hole_depth_m) ? live.hole_depth_m : 0.0);
  j += "],\"date\":" + json_string(live.date) + ",\"time\":" + json_string(live.time) + ",\"hole_depth_m\":" + depth +
       ",\"alarms\":[";
  for (size_t i = 0; i < live.alarms.size(); ++i) j += (i ? "," : "") + json_string(live.alarms[i]);
  return j + "]}";
}

}  // namespace kvr::web
