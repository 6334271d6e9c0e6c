// SPDX-License-Identifier: MIT

// The whole-well log as a document: a PDF of as many A4 pages as the
// depth range needs (the header on the first), or one continuous strip as
// SVG or PNG. Used by kvr-export --format pdf|svg|png and by the web
// view's /log.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "history/history_export.h"
#include "well_log/log_layout.h"

namespace kvr::well_log {

enum class LogFormat { kPdf, kSvg, kPng };

struct LogRequest {
  WellHeader header;
  std::optional<double> from_m;  // unset: from the first record written
  std::optional<double> to_m;    // unset: to the last record of the extract
  int scale = kDefaultScale;     // 1:scale, one of kScales
};

// Pixels a point in the PNG strip, and the tallest strip a PNG holds.
inline constexpr double kPngPixelsPerPoint = 1.5;
inline constexpr int kPngMaxHeight = 32000;

// The document's bytes; false with a one-line reason in `error` (a range
// without records, a strip too long for one PNG, no font for the text).
bool draw_well_log(const HistoryExtract& extract, const LogRequest& request, LogFormat format,
                   std::vector<uint8_t>& out, std::string& error);

}  // namespace kvr::well_log
