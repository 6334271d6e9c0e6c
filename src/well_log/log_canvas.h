// SPDX-License-Identifier: MIT

// What the whole-well log is drawn on: lines, rectangles, curve pieces and
// text, in points (1/72 inch) from the top left corner. One drawing serves
// every output: cairo for PDF and PNG (text in an embedded font), and SVG
// written as its own elements, so that its text stays text and each curve
// piece says which track it belongs to.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvr::well_log {

struct Colour {
  uint8_t r = 0, g = 0, b = 0;
};

struct Point {
  double x = 0.0;
  double y = 0.0;
};

enum class Anchor { kStart, kMiddle, kEnd };

class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void line(Point a, Point b, double width, Colour colour) = 0;
  virtual void rectangle(Point top_left, double w, double h, double width, Colour colour) = 0;
  // One unbroken piece of a track's curve (`track` is its mnemonic).
  virtual void curve(const std::vector<Point>& points, double width, Colour colour, std::string_view track) = 0;
  // Text on a baseline at `at`, placed by its anchor.
  virtual void text(Point at, std::string_view utf8, double size, Anchor anchor, Colour colour) = 0;
};

}  // namespace kvr::well_log
