// SPDX-License-Identifier: MIT

// The whole-well log laid out as a mud log is read: depth down the page,
// a depth track with a tick every metre and a label every 10 m, the lag
// depth beside it, and side by side the tracks of drilling time, gas peak,
// return flow, hook load and weight on bit, each with its name, unit and
// scale. Pure geometry and numbers; the drawing is in log_drawing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_export.h"

namespace kvr::well_log {

inline constexpr double kPointsPerMm = 72.0 / 25.4;

// 1:200, 1:500 or 1:1000: metres of hole per metre of paper.
inline constexpr std::array<int, 3> kScales = {200, 500, 1000};
inline constexpr int kDefaultScale = 500;

// Points of paper per metre of hole at 1:scale.
inline double points_per_metre(int scale) { return 1000.0 * kPointsPerMm / scale; }

// A curve track: which field of the record it draws, times what factor
// (the drilling time of 0.1 m × 10 is minutes per metre).
struct TrackKind {
  const char* mnemonic;  // as in the LAS export
  const char* name;      // as on the instrument's screen
  const char* english;
  const char* unit;
  int field;
  double factor;
};

inline constexpr int kLagDepthField = 3;
inline constexpr std::array<TrackKind, 5> kTracks = {{
    {"DTIM", "钻时", "Drilling time", "min/m", 0, 10.0},
    {"TGAS", "总烃峰值", "Gas peak", "%", 1, 1.0},
    {"FLOW", "返出流量", "Return flow", "%", 2, 1.0},
    {"HKLD", "钩载", "Hook load", "kN", 4, 1.0},
    {"WOB", "钻压", "Weight on bit", "kN", 5, 1.0},
}};

// A track's scale: the value at its left edge and at its right.
struct TrackScale {
  double left = 0.0;
  double right = 1.0;
};

// The nearest of 1, 2, 5 × 10^n at or above v (v > 0).
double nice_ceiling(double v);

// The records of the log: from the extract, cut to [from, to] metres.
struct LogRange {
  uint32_t first = 0;  // record index of the first record drawn
  uint32_t last = 0;   // and of the last
  double top_m = 0.0;  // the strip's top and bottom, whole metres
  double bottom_m = 0.0;
};

// The range to draw, or nothing with a one-line reason (a range that holds
// no record of the extract, or from below to).
std::optional<LogRange> log_range(const HistoryExtract& extract, std::optional<double> from_m,
                                  std::optional<double> to_m, std::string& error);

// Each track's scale over the records drawn: from 0 (or below, for
// negative values) to the nice ceiling of the largest value; records never
// written and values that are not numbers count for nothing.
std::array<TrackScale, kTracks.size()> track_scales(const HistoryExtract& extract, const LogRange& range);

// The value of record field `field` drawn in track t; nothing for a
// record never written or a value that is not a number (a gap).
std::optional<double> track_value(const std::array<float, kRecordFields>& record, const TrackKind& track);

// Text as the log shows it: valid UTF-8, each byte that starts no valid
// sequence (text typed in another encoding) shown as U+FFFD.
std::string readable_text(std::string_view text);

// The page's geometry, in points.
struct Geometry {
  double width = 595.0;  // A4
  double height = 842.0;
  double margin = 28.0;
  double header_h = 104.0;     // the well's header, at the top of the log
  double track_head_h = 46.0;  // names, units and scales above the tracks
  double depth_w = 46.0;       // the depth track
  double lag_w = 46.0;         // the lag depth column
  double track_w() const { return (width - 2 * margin - depth_w - lag_w) / static_cast<double>(kTracks.size()); }
  double track_x(size_t t) const { return margin + depth_w + lag_w + track_w() * static_cast<double>(t); }
};

// A page of the PDF: the metres it shows and whether the header is on it.
struct PageSpan {
  double top_m = 0.0;
  double bottom_m = 0.0;
  bool header = false;
};

// The pages of a range at a scale: whole tens of metres a page (the first
// page less, for the header), as many pages as the range needs.
std::vector<PageSpan> page_spans(const LogRange& range, int scale, const Geometry& g = {});

}  // namespace kvr::well_log
