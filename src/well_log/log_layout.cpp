// SPDX-License-Identifier: MIT

#include "well_log/log_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kvr::well_log {

// Works out what the drawing needs before anything is drawn. log_range picks the records and the
// strip's whole metres; track_scales and page_spans then build on that range, with track_value
// deciding what counts as a gap for scales and curves alike. Scale ends are rounded up to 1, 2 or
// 5 times a power of ten, so 37 becomes 50, while zero, negative or non-finite input gives 1 so
// that a scale has width.
double nice_ceiling(double v) {
  if (!(v > 0.0) || !std::isfinite(v)) return 1.0;
  const double decade = std::pow(10.0, std::floor(std::log10(v)));
  for (double step : {1.0, 2.0, 5.0, 10.0})
    if (v <= step * decade * (1.0 + 1e-12)) return step * decade;
  return 10.0 * decade;
}

std::string readable_text(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the sequence's length; 0 marks a byte that cannot start one.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool ok = n > 0 && i + n <= text.size();
    for (size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    // Overlong forms, surrogates and code points past U+10FFFF are not text.
    if (ok && n == 2) ok = c >= 0xC2;
    if (ok && n == 3) {
      const auto d = static_cast<unsigned char>(text[i + 1]);
      ok = !(c == 0xE0 && d < 0xA0) && !(c == 0xED && d >= 0xA0);
    }
    if (ok && n == 4) {
      const auto d = static_cast<unsigned char>(text[i + 1]);
      ok = c <= 0xF4 && !(c == 0xF0 && d < 0x90) && !(c == 0xF4 && d >= 0x90);
    }
    if (ok) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      // Moves on by one byte only, so that a valid character right after a bad byte is still
      // found. The bytes D6 D0 come out as two replacement marks.
      ++i;
    }
  }
  return out;
}

std::optional<LogRange> log_range(const HistoryExtract& extract, std::optional<double> from_m,
                                  std::optional<double> to_m, std::string& error) {
  if (extract.records.empty()) {
    error = "there is no record to draw";
    return std::nullopt;
  }
  if (from_m && to_m && *from_m > *to_m) {
    error = "--from lies below --to";
    return std::nullopt;
  }
  const uint32_t first = extract.first;
  // The check for an empty extract above keeps this subtraction from wrapping.
  const uint32_t last = first + static_cast<uint32_t>(extract.records.size()) - 1;
  // Record j is the 0.1 m that ended at j / 10 m.
  LogRange r;
  // Rounds inward: from 12.34 m starts at record 124, to 20.57 m ends at record 205.
  r.first = from_m ? std::max(first, static_cast<uint32_t>(std::ceil(*from_m * 10.0 - 1e-9))) : first;
  r.last =
      to_m ? std::min<uint32_t>(last, static_cast<uint32_t>(std::max(0.0, std::floor(*to_m * 10.0 + 1e-9)))) : last;
  if (r.first > r.last) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "the history holds no record between %.1f and %.1f m (it holds %.1f to %.1f m)",
                  from_m.value_or(first / 10.0), to_m.value_or(last / 10.0), first / 10.0, last / 10.0);
    error = buf;
    return std::nullopt;
  }
  // The strip rounds outward and keeps the range as asked, even where it reaches past the records;
  // that part stays without a curve.
  r.top_m = std::floor(from_m.value_or(r.first / 10.0));
  r.bottom_m = std::ceil(to_m.value_or(r.last / 10.0));
  r.top_m = std::min(r.top_m, std::floor(r.first / 10.0));
  r.bottom_m = std::max(r.bottom_m, std::ceil(r.last / 10.0));
  // A range of a single whole metre mark, such as 12 to 12, would have no height.
  if (r.bottom_m <= r.top_m) r.bottom_m = r.top_m + 1.0;
  return r;
}

std::optional<double> track_value(const std::array<float, kRecordFields>& record, const TrackKind& track) {
  if (never_written(record)) return std::nullopt;
  const float v = record[static_cast<size_t>(track.field)];
  if (!std::isfinite(v)) return std::nullopt;
  return static_cast<double>(v) * track.factor;
}

std::array<TrackScale, kTracks.size()> track_scales(const HistoryExtract& extract, const LogRange& range) {
  std::array<TrackScale, kTracks.size()> scales{};
  for (size_t t = 0; t < kTracks.size(); ++t) {
    // Starting both at 0 keeps zero on the scale: values from -3 to 40 give -5 to 50.
    double lo = 0.0, hi = 0.0;
    for (uint32_t j = range.first; j <= range.last; ++j) {
      if (auto v = track_value(extract.records[j - extract.first], kTracks[t])) {
        lo = std::min(lo, *v);
        hi = std::max(hi, *v);
      }
    }
    scales[t].left = lo < 0.0 ? -nice_ceiling(-lo) : 0.0;
    scales[t].right = nice_ceiling(hi);
  }
  return scales;
}

std::vector<PageSpan> page_spans(const LogRange& range, int scale, const Geometry& g) {
  const double per_m = points_per_metre(scale);
  auto metres_on = [&](bool header) {
    const double room = g.height - 2 * g.margin - g.track_head_h - (header ? g.header_h : 0.0);
    // At 1:500 the first page holds 110 m and later ones 130 m, so 0 to 300 m breaks at 110 and
    // 240. The floor of 10 m makes `top` advance each time, so the loop ends.
    return std::max(10.0, std::floor(room / per_m / 10.0) * 10.0);
  };
  std::vector<PageSpan> pages;
  double top = range.top_m;
  do {
    const bool header = pages.empty();
    const double bottom = std::min(range.bottom_m, top + metres_on(header));
    pages.push_back({top, bottom, header});
    top = bottom;
  } while (top < range.bottom_m);
  return pages;
}

}  // namespace kvr::well_log
