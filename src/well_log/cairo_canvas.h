// SPDX-License-Identifier: MIT

// The canvas on a cairo context: a PDF page or an image, text in the
// Chinese face fontconfig finds (embedded, searchable in a PDF), curves as
// vector paths.
#pragma once

#include <cairo.h>

#include "well_log/log_canvas.h"

namespace kvr::well_log {

class CairoCanvas : public Canvas {
 public:
  // The face must outlive the canvas.
  CairoCanvas(cairo_t* cr, cairo_font_face_t* face);

  void line(Point a, Point b, double width, Colour colour) override;
  void rectangle(Point top_left, double w, double h, double width, Colour colour) override;
  void curve(const std::vector<Point>& points, double width, Colour colour, std::string_view track) override;
  void text(Point at, std::string_view utf8, double size, Anchor anchor, Colour colour) override;

 private:
  void stroke(double width, Colour colour);
  cairo_t* cr_;
};

}  // namespace kvr::well_log
