// SPDX-License-Identifier: MIT

// The canvas as an SVG document written element by element: text as
// <text> (found and copied in a browser), each curve piece a <polyline>
// of class "curve" whose data-track names its track.
#pragma once

#include <string>

#include "well_log/log_canvas.h"

namespace kvr::well_log {

class SvgCanvas : public Canvas {
 public:
  SvgCanvas(double width, double height);

  void line(Point a, Point b, double width, Colour colour) override;
  void rectangle(Point top_left, double w, double h, double width, Colour colour) override;
  void curve(const std::vector<Point>& points, double width, Colour colour, std::string_view track) override;
  void text(Point at, std::string_view utf8, double size, Anchor anchor, Colour colour) override;

  // The document, closed.
  std::string finish();

 private:
  std::string out_;
};

// Text made safe inside an XML element or attribute value; bytes that are
// not UTF-8 text (control characters) are left out.
std::string xml_escaped(std::string_view text);

}  // namespace kvr::well_log
