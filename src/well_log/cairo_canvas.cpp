// SPDX-License-Identifier: MIT

#include "well_log/cairo_canvas.h"

#include <string>

namespace kvr::well_log {

// Turns the canvas calls into cairo paths and strokes on a context the caller owns; the pointer is
// kept, never released here. Face, cap and join are set once and hold for all later calls. Lines,
// rectangles and curves build a path and end in stroke(), while text sets its own colour and size.
CairoCanvas::CairoCanvas(cairo_t* cr, cairo_font_face_t* face) : cr_(cr) {
  cairo_set_font_face(cr_, face);
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
}

// cairo_stroke also clears the path, so the next shape starts afresh.
void CairoCanvas::stroke(double width, Colour colour) {
  cairo_set_source_rgb(cr_, colour.r / 255.0, colour.g / 255.0, colour.b / 255.0);
  cairo_set_line_width(cr_, width);
  cairo_stroke(cr_);
}

void CairoCanvas::line(Point a, Point b, double width, Colour colour) {
  cairo_move_to(cr_, a.x, a.y);
  cairo_line_to(cr_, b.x, b.y);
  stroke(width, colour);
}

void CairoCanvas::rectangle(Point p, double w, double h, double width, Colour colour) {
  cairo_rectangle(cr_, p.x, p.y, w, h);
  stroke(width, colour);
}

void CairoCanvas::curve(const std::vector<Point>& points, double width, Colour colour, std::string_view) {
  if (points.empty()) return;
  cairo_move_to(cr_, points[0].x, points[0].y);
  // A single point still shows, as a dot as long as the line is wide.
  if (points.size() == 1) cairo_line_to(cr_, points[0].x + width, points[0].y);
  for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].x, points[i].y);
  stroke(width, colour);
}

void CairoCanvas::text(Point at, std::string_view utf8, double size, Anchor anchor, Colour colour) {
  // Cairo wants a terminated string, which a string_view does not promise.
  const std::string s(utf8);
  cairo_set_font_size(cr_, size);
  double x = at.x;
  if (anchor != Anchor::kStart) {
    cairo_text_extents_t e;
    cairo_text_extents(cr_, s.c_str(), &e);
    // An advance of 40 moves the start left by 20 for kMiddle, by 40 for kEnd.
    x -= anchor == Anchor::kMiddle ? e.x_advance / 2 : e.x_advance;
  }
  cairo_set_source_rgb(cr_, colour.r / 255.0, colour.g / 255.0, colour.b / 255.0);
  cairo_move_to(cr_, x, at.y);
  cairo_show_text(cr_, s.c_str());
}

}  // namespace kvr::well_log
