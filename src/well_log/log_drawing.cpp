// SPDX-License-Identifier: MIT

#include "well_log/log_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kvr::well_log {
namespace {

// Draws the log in three parts, header, track heads and depth strip, each from a `y` the caller
// chooses, so that the parts can be stacked on a page or a long strip. They share nothing but the
// Geometry and the LogContent passed in. Depths come as metres, records as tenths of a metre
// counted from extract.first, so log.range must lie inside the extract. The scales printed in the
// heads are the ones the strip plots by, and both calls need the same LogContent for the curves to
// read true.
constexpr Colour kInk{0, 0, 0};
constexpr Colour kGrid{190, 190, 190};
constexpr Colour kTenGrid{110, 110, 110};
// Indexed like kTracks; a new track needs a colour here too, or it is drawn black.
constexpr std::array<Colour, kTracks.size()> kCurveColours = {
    {{0, 0, 0}, {200, 0, 0}, {0, 70, 200}, {0, 130, 0}, {130, 0, 170}}};

std::string number(double v, int decimals) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// A scale's end as a label: whole numbers without decimals.
std::string scale_label(double v) { return number(v, std::fabs(v - std::round(v)) < 1e-9 ? 0 : 2); }

// At 1:500 a metre takes about 5.67 points, so 10 m of hole is about 56.7 points high.
double strip_height(double top_m, double bottom_m, int scale) { return (bottom_m - top_m) * points_per_metre(scale); }

}  // namespace

void draw_header(Canvas& c, const Geometry& g, double y, const LogContent& log) {
  const double left = g.margin, right = g.width - g.margin;
  // Six points less than header_h, which leaves a gap above whatever follows.
  c.rectangle({left, y}, right - left, g.header_h - 6, 0.8, kInk);
  c.text({left + 8, y + 20}, "钻井录井图  Whole-well drilling log", 14, Anchor::kStart, kInk);
  const WellHeader& h = log.header;
  const std::pair<const char*, const std::string*> fields[] = {
      {"公司 COMP", &h.company}, {"井名 WELL", &h.well},    {"油田 FLD", &h.field}, {"位置 LOC", &h.location},
      {"省 PROV", &h.province},  {"服务 SRVC", &h.service}, {"日期 DATE", &h.date}, {"井号 UWI", &h.uwi},
  };
  for (size_t i = 0; i < std::size(fields); ++i) {
    // Two columns of four rows, filled across: field 5 (SRVC) lands in the right column, third
    // row, at y + 62. The last row is at y + 74, clear of the range line at y + 90.
    const double x = left + 8 + (right - left - 16) / 2 * static_cast<double>(i % 2);
    const double row = y + 38 + 12 * static_cast<double>(i / 2);
    // The fields may hold bytes that are not UTF-8; readable_text replaces those before they reach
    // the canvas.
    c.text({x, row}, std::string(fields[i].first) + ":  " + readable_text(*fields[i].second), 8, Anchor::kStart, kInk);
  }
  const std::string range = "井深 Depth  " + number(log.range.first / 10.0, 1) + " – " +
                            number(log.range.last / 10.0, 1) + " m      比例 Scale  1:" + std::to_string(log.scale);
  c.text({left + 8, y + g.header_h - 14}, range, 9, Anchor::kStart, kInk);
}

void draw_track_heads(Canvas& c, const Geometry& g, double y, const LogContent& log) {
  const double h = g.track_head_h;
  c.rectangle({g.margin, y}, g.depth_w, h, 0.8, kInk);
  c.text({g.margin + g.depth_w / 2, y + 18}, "井深", 8, Anchor::kMiddle, kInk);
  c.text({g.margin + g.depth_w / 2, y + 29}, "Depth", 7, Anchor::kMiddle, kInk);
  c.text({g.margin + g.depth_w / 2, y + 40}, "m", 7, Anchor::kMiddle, kInk);
  const double lag_x = g.margin + g.depth_w;
  c.rectangle({lag_x, y}, g.lag_w, h, 0.8, kInk);
  c.text({lag_x + g.lag_w / 2, y + 18}, "迟到井深", 8, Anchor::kMiddle, kInk);
  c.text({lag_x + g.lag_w / 2, y + 29}, "Lag depth", 7, Anchor::kMiddle, kInk);
  c.text({lag_x + g.lag_w / 2, y + 40}, "m", 7, Anchor::kMiddle, kInk);
  const double w = g.track_w();
  for (size_t t = 0; t < kTracks.size(); ++t) {
    const double x = g.track_x(t);
    const TrackKind& k = kTracks[t];
    c.rectangle({x, y}, w, h, 0.8, kInk);
    c.text({x + w / 2, y + 12}, k.name, 8, Anchor::kMiddle, kCurveColours[t]);
    c.text({x + w / 2, y + 22}, std::string(k.english) + " (" + k.unit + ")", 6.5, Anchor::kMiddle, kCurveColours[t]);
    c.line({x + 3, y + 30}, {x + w - 3, y + 30}, 1.2, kCurveColours[t]);
    // These two numbers are the values at the track's edges, between which draw_strip places its
    // points linearly.
    c.text({x + 3, y + 41}, scale_label(log.scales[t].left), 7, Anchor::kStart, kInk);
    c.text({x + w - 3, y + 41}, scale_label(log.scales[t].right), 7, Anchor::kEnd, kInk);
  }
}

// Later strokes cover earlier ones, so the order is grid and labels, then frames, then curves on
// top.
void draw_strip(Canvas& c, const Geometry& g, double y, double top_m, double bottom_m, const LogContent& log) {
  const double per_m = points_per_metre(log.scale);
  const double h = strip_height(top_m, bottom_m, log.scale);
  const double w = g.track_w();
  const double lag_x = g.margin + g.depth_w;
  auto y_of = [&](double depth_m) { return y + (depth_m - top_m) * per_m; };

  // The grid: a line every metre (when a metre is at least 2 points), a
  // darker one every 10 m, four divisions across each track.
  for (double m = std::ceil(top_m); m <= bottom_m + 1e-9; m += 1.0) {
    // The exact comparison holds because m starts whole and grows by 1.0, which a double
    // represents without error at these depths.
    const bool ten = std::fmod(m, 10.0) == 0.0;
    // The three scales offered all keep their metre lines (1:1000 gives about 2.83 points a
    // metre); 1:2000, at about 1.42, would show just the tens.
    if (!ten && per_m < 2.0) continue;
    const double yy = y_of(m);
    c.line({g.margin + g.depth_w - (ten ? 10 : 5), yy}, {g.margin + g.depth_w, yy}, ten ? 0.8 : 0.4, kInk);
    c.line({g.track_x(0), yy}, {g.width - g.margin, yy}, ten ? 0.5 : 0.25, ten ? kTenGrid : kGrid);
    if (ten) {
      // Centred on its line, but inside the strip at its top and bottom.
      const double baseline = m == top_m ? yy + 8 : m == bottom_m ? yy - 2 : yy + 3;
      c.text({g.margin + g.depth_w - 12, baseline}, number(m, 0), 7, Anchor::kEnd, kInk);
      const uint32_t j = static_cast<uint32_t>(std::lround(m * 10.0));
      // The strip is rounded out to whole metres and may reach past the records, so a label's
      // depth can have none; without this test the index below would run outside the array.
      if (j >= log.range.first && j <= log.range.last) {
        const auto& r = log.extract.records[j - log.extract.first];
        const float lag = r[kLagDepthField];
        // The lag depth tells something where the returns have come up
        // from a depth: a written record with a number above zero.
        if (!never_written(r) && std::isfinite(lag) && lag > 0.0f)
          c.text({lag_x + g.lag_w - 4, baseline}, number(lag, 1), 7, Anchor::kEnd, kInk);
      }
    }
  }
  for (size_t t = 0; t < kTracks.size(); ++t)
    for (int d = 1; d < 4; ++d) c.line({g.track_x(t) + w * d / 4, y}, {g.track_x(t) + w * d / 4, y + h}, 0.25, kGrid);
  c.rectangle({g.margin, y}, g.depth_w, h, 0.8, kInk);
  c.rectangle({lag_x, y}, g.lag_w, h, 0.8, kInk);
  for (size_t t = 0; t < kTracks.size(); ++t) c.rectangle({g.track_x(t), y}, w, h, 0.8, kInk);

  // The curves: one point a record, at the depth its 0.1 m ended.
  const uint32_t from = std::max(log.range.first, static_cast<uint32_t>(std::ceil(top_m * 10.0 - 1e-9)));
  // Both ends count: strips 1230 to 1240 m and 1240 to 1250 m each draw record 12400, so a curve
  // reaches the page's edge and goes on from there. The 1e-9 absorbs rounding in the product.
  const uint32_t to = std::min(log.range.last, static_cast<uint32_t>(std::floor(bottom_m * 10.0 + 1e-9)));
  for (size_t t = 0; t < kTracks.size(); ++t) {
    const TrackScale& s = log.scales[t];
    std::vector<Point> piece;
    // Hands over the piece gathered so far; needed at each gap and once more after the last
    // record.
    auto flush = [&] {
      if (!piece.empty()) c.curve(piece, 0.7, kCurveColours[t], kTracks[t].mnemonic);
      piece.clear();
    };
    for (uint32_t j = from; j <= to && from <= to; ++j) {
      const auto v = track_value(log.extract.records[j - log.extract.first], kTracks[t]);
      // A gap ends the piece, so no line bridges it: with the third of five records missing, the
      // curve comes out as two pieces of two points.
      if (!v) {
        flush();
        continue;
      }
      // On a scale of 0 to 50, 12.5 falls a quarter of the way across. The divisor is never zero
      // for scales from track_scales, whose right end is above 0 and left end at or below it.
      piece.push_back({g.track_x(t) + (*v - s.left) / (s.right - s.left) * w, y_of(j / 10.0)});
    }
    flush();
  }
}

}  // namespace kvr::well_log
