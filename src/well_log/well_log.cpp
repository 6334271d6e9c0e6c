// SPDX-License-Identifier: MIT

#include "well_log/well_log.h"

#include <cairo-pdf.h>

#include <cmath>

#include "platform/fontconfig_font.h"
#include "well_log/cairo_canvas.h"
#include "well_log/log_drawing.h"
#include "well_log/svg_canvas.h"

namespace kvr::well_log {
namespace {

// Turns a history extract into the bytes of a PDF, SVG or PNG. draw_well_log() settles the depth
// range and the track scales once, then the chosen format lays out the same header, track heads
// and strip through the Canvas interface. SVG and PNG share one continuous layout, whose height
// must be known before drawing starts; the PDF cuts the range into pages. Cairo hands its output
// piecewise to append_bytes(), whose closure is the caller's byte vector.
cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

double strip_points(const LogContent& log) {
  return (log.range.bottom_m - log.range.top_m) * points_per_metre(log.scale);
}

// The whole range on one canvas: header, track heads, the strip.
void draw_continuous(Canvas& canvas, const Geometry& g, const LogContent& log) {
  draw_header(canvas, g, g.margin, log);
  draw_track_heads(canvas, g, g.margin + g.header_h, log);
  draw_strip(canvas, g, g.margin + g.header_h + g.track_head_h, log.range.top_m, log.range.bottom_m, log);
}

// Has to add up the same parts that draw_continuous() stacks, plus the bottom margin: a part added
// in one place only would be cut off or leave a gap.
double continuous_height(const Geometry& g, const LogContent& log) {
  return 2 * g.margin + g.header_h + g.track_head_h + strip_points(log);
}

bool draw_pdf(const Geometry& g, const LogContent& log, cairo_font_face_t* face, std::vector<uint8_t>& out) {
  // Cairo keeps the address of `out` and may write to it until the surface is finished, so the
  // vector must outlive the surface.
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append_bytes, &out, g.width, g.height);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE,
                                 ("Whole-well log " + readable_text(log.header.well)).c_str());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "kvr-export");
  cairo_t* cr = cairo_create(surface);
  CairoCanvas canvas(cr, face);
  for (const PageSpan& page : page_spans(log.range, log.scale, g)) {
    double y = g.margin;
    // Where the header is drawn, the track heads and strip move down by its height; on other pages
    // the heads start right at the margin.
    if (page.header) {
      draw_header(canvas, g, y, log);
      y += g.header_h;
    }
    draw_track_heads(canvas, g, y, log);
    draw_strip(canvas, g, y + g.track_head_h, page.top_m, page.bottom_m, log);
    cairo_show_page(cr);
  }
  // A cairo context keeps its first error, so one check after the loop covers every page; it has
  // to come before the context is destroyed.
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  // Finishing writes out the rest of the PDF through append_bytes(), so an output error may show
  // only now; the status is read before the surface goes.
  cairo_surface_finish(surface);
  const bool finished = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok && finished;
}

bool draw_png(const Geometry& g, const LogContent& log, cairo_font_face_t* face, std::vector<uint8_t>& out,
              std::string& error) {
  const double height_pt = continuous_height(g, log);
  // Rounded up, so that a last fraction of a pixel still gets its column or row.
  const int w = static_cast<int>(std::ceil(g.width * kPngPixelsPerPoint));
  const int h = static_cast<int>(std::ceil(height_pt * kPngPixelsPerPoint));
  if (h > kPngMaxHeight) {
    // Turns the limit back into metres: 32000 pixels at 1.5 a point are 21333.3 points, less the
    // margins, header and heads, divided by the points a metre takes. The cast below rounds down,
    // so the length told still fits.
    const double metres =
        (kPngMaxHeight / kPngPixelsPerPoint - (height_pt - strip_points(log))) / points_per_metre(log.scale);
    error = "the log is too long for one PNG image at 1:" + std::to_string(log.scale) + " (at most " +
            std::to_string(static_cast<int>(metres)) + " m); choose --from/--to, a smaller scale, or PDF";
    return false;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(surface);
  // A new image surface starts out black in this format, so the white ground is painted first.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  // From here on the drawing code works in points, as it does for the other formats.
  cairo_scale(cr, kPngPixelsPerPoint, kPngPixelsPerPoint);
  {
    CairoCanvas canvas(cr, face);
    draw_continuous(canvas, g, log);
  }
  bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  // Nothing is encoded after a failed drawing. If the encoding itself fails, `out` may already
  // hold part of an image, so its bytes count only when the result is true.
  ok = ok && cairo_surface_write_to_png_stream(surface, append_bytes, &out) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!ok) error = "the PNG image cannot be drawn (out of memory?)";
  return ok;
}

}  // namespace

bool draw_well_log(const HistoryExtract& extract, const LogRequest& request, LogFormat format,
                   std::vector<uint8_t>& out, std::string& error) {
  // append_bytes() only adds at the end, so bytes left from an earlier call would stand before the
  // document.
  out.clear();
  const auto range = log_range(extract, request.from_m, request.to_m, error);
  if (!range) return false;
  LogContent log{extract, *range, request.scale, request.header, {}};
  // The scales are worked out over the range found above, not the one requested, whose ends may be
  // unset.
  log.scales = track_scales(extract, *range);
  const Geometry g;
  // SVG is done before the font is looked up: it only names font families, so it works where no
  // font face can be had.
  if (format == LogFormat::kSvg) {
    SvgCanvas canvas(g.width, continuous_height(g, log));
    draw_continuous(canvas, g, log);
    const std::string svg = canvas.finish();
    out.assign(svg.begin(), svg.end());
    return true;
  }
  cairo_font_face_t* face = chinese_text_face(error);
  if (!face) return false;
  if (format == LogFormat::kPng) return draw_png(g, log, face, out, error);
  if (!draw_pdf(g, log, face, out)) {
    error = "the PDF cannot be drawn";
    return false;
  }
  return true;
}

}  // namespace kvr::well_log
