// SPDX-License-Identifier: MIT

// The whole-well log drawn on a canvas: the well's header, the track heads
// and the strip of a stretch of hole, as log_layout lays them out. The
// same calls draw a PDF page, the SVG strip and the PNG strip.
#pragma once

#include "well_log/log_canvas.h"
#include "well_log/log_layout.h"

namespace kvr::well_log {

struct LogContent {
  const HistoryExtract& extract;
  LogRange range;
  int scale = kDefaultScale;
  WellHeader header;
  std::array<TrackScale, kTracks.size()> scales{};
};

// The well's fields, the depth range and the scale, from y down
// (Geometry::header_h high).
void draw_header(Canvas& canvas, const Geometry& g, double y, const LogContent& log);
// Each track's name, unit and scale, from y down (Geometry::track_head_h).
void draw_track_heads(Canvas& canvas, const Geometry& g, double y, const LogContent& log);
// The tracks over [top_m, bottom_m] of hole, from y down: the grid, the
// depth and lag depth labels, and each track's curve, broken wherever a
// record was never written (or holds no number).
void draw_strip(Canvas& canvas, const Geometry& g, double y, double top_m, double bottom_m, const LogContent& log);

}  // namespace kvr::well_log
