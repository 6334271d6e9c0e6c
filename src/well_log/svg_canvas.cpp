// SPDX-License-Identifier: MIT

#include "well_log/svg_canvas.h"

#include <cstdio>

namespace kvr::well_log {
namespace {

// Builds an SVG document as one growing string: the constructor writes the opening tag and a white
// background, the drawing calls append one element each, and finish() adds the closing tag and
// hands the string over. Elements are painted in the order written, so later calls cover earlier
// ones. Numbers go through num(), which cuts trailing zeros (12.500 gives 12.5, 100.000 gives 100,
// -0.0004 gives 0); caller's text goes through xml_escaped().
std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

std::string rgb(Colour c) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

}  // namespace

std::string xml_escaped(std::string_view text) {
  std::string out;
  for (char ch : text) {
    // As a signed char, the bytes of a multi-byte UTF-8 character would be negative and fail the
    // 0x20 test below, so Chinese text would vanish.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"') {
      out += "&quot;";
    } else if (c == '\'') {
      out += "&apos;";
    } else if (c >= 0x20 || c == '\t') {
      out += ch;
    }
  }
  return out;
}

SvgCanvas::SvgCanvas(double width, double height) {
  // The viewBox repeats the size given in pt, so one user unit is one point and callers'
  // coordinates need no conversion.
  out_ = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(width) + "pt\" height=\"" + num(height) +
         "pt\" viewBox=\"0 0 " + num(width) + " " + num(height) +
         "\" font-family=\"'WenQuanYi Micro Hei','Noto Sans CJK SC','Noto Sans SC',sans-serif\">\n"
         "<rect x=\"0\" y=\"0\" width=\"" +
         num(width) + "\" height=\"" + num(height) + "\" fill=\"#ffffff\"/>\n";
}

void SvgCanvas::line(Point a, Point b, double width, Colour colour) {
  out_ += "<line x1=\"" + num(a.x) + "\" y1=\"" + num(a.y) + "\" x2=\"" + num(b.x) + "\" y2=\"" + num(b.y) +
          "\" stroke=\"" + rgb(colour) + "\" stroke-width=\"" + num(width) + "\"/>\n";
}

void SvgCanvas::rectangle(Point p, double w, double h, double width, Colour colour) {
  out_ += "<rect x=\"" + num(p.x) + "\" y=\"" + num(p.y) + "\" width=\"" + num(w) + "\" height=\"" + num(h) +
          "\" fill=\"none\" stroke=\"" + rgb(colour) + "\" stroke-width=\"" + num(width) + "\"/>\n";
}

void SvgCanvas::curve(const std::vector<Point>& points, double width, Colour colour, std::string_view track) {
  out_ += "<polyline class=\"curve\" data-track=\"" + xml_escaped(track) + "\" fill=\"none\" stroke=\"" + rgb(colour) +
          "\" stroke-width=\"" + num(width) + "\" stroke-linejoin=\"round\" points=\"";
  for (size_t i = 0; i < points.size(); ++i) {
    // The space goes between points only; an empty list still gives a valid element with no
    // points.
    if (i) out_ += ' ';
    out_ += num(points[i].x) + "," + num(points[i].y);
  }
  out_ += "\"/>\n";
}

void SvgCanvas::text(Point at, std::string_view utf8, double size, Anchor anchor, Colour colour) {
  const char* a = anchor == Anchor::kStart ? "start" : anchor == Anchor::kMiddle ? "middle" : "end";
  out_ += "<text x=\"" + num(at.x) + "\" y=\"" + num(at.y) + "\" font-size=\"" + num(size) + "\" text-anchor=\"" + a +
          "\" fill=\"" + rgb(colour) + "\">" + xml_escaped(utf8) + "</text>\n";
}

std::string SvgCanvas::finish() {
  out_ += "</svg>\n";
  // Moves the text out instead of copying it, so the canvas must not be drawn on or finished again
  // afterwards.
  return std::move(out_);
}

}  // namespace kvr::well_log
