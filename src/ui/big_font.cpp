// SPDX-License-Identifier: MIT

#include "ui/big_font.h"

#include <cstddef>
#include <cstdint>

namespace kvr::ui {
namespace {

// Segment bits: a top, b upper right, c lower right, d bottom, e lower
// left, f upper left, g middle.
enum : uint8_t { kA = 1, kB = 2, kC = 4, kD = 8, kE = 16, kF = 32, kG = 64 };

uint8_t segments_of(char c) {
  static constexpr uint8_t kDigits[10] = {
      kA | kB | kC | kD | kE | kF,       // 0
      kB | kC,                           // 1
      kA | kB | kD | kE | kG,            // 2
      kA | kB | kC | kD | kG,            // 3
      kB | kC | kF | kG,                 // 4
      kA | kC | kD | kF | kG,            // 5
      kA | kC | kD | kE | kF | kG,       // 6
      kA | kB | kC,                      // 7
      kA | kB | kC | kD | kE | kF | kG,  // 8
      kA | kB | kC | kD | kF | kG,       // 9
  };
  if (c >= '0' && c <= '9') return kDigits[c - '0'];
  if (c == '-') return kG;
  return 0;
}

constexpr int kThick = 4;
// Rows of the three horizontal segments and the spans of the vertical ones.
constexpr int kRowA = 2, kRowG = 22, kRowD = 42;
constexpr int kUpperTop = 7, kUpperBottom = 20, kLowerTop = 27, kLowerBottom = 40;
constexpr int kLeftCol = 2, kRightCol = 18;
constexpr int kSpanLeft = 4, kSpanRight = 19;

// The outer two lines of a segment are one pixel shorter at each end,
// which gives the segments their pointed look.
int taper(int k) { return (k == 0 || k == kThick - 1) ? 1 : 0; }

bool horizontal(int row0, int px, int py) {
  int k = py - row0;
  if (k < 0 || k >= kThick) return false;
  return px >= kSpanLeft + taper(k) && px <= kSpanRight - taper(k);
}

bool vertical(int col0, int top, int bottom, int px, int py) {
  int k = px - col0;
  if (k < 0 || k >= kThick) return false;
  return py >= top + taper(k) && py <= bottom - taper(k);
}

}  // namespace

int big_figure_width(char c) { return c == '.' ? 12 : 24; }

int big_text_width(std::string_view s) {
  int w = 0;
  for (char c : s) w += big_figure_width(c);
  return w;
}

namespace {

bool lit(char c, int px, int py) {
  if (c == '.') return px >= 4 && px <= 7 && py >= kRowD && py < kRowD + kThick;
  uint8_t s = segments_of(c);
  return ((s & kA) && horizontal(kRowA, px, py)) || ((s & kG) && horizontal(kRowG, px, py)) ||
         ((s & kD) && horizontal(kRowD, px, py)) || ((s & kF) && vertical(kLeftCol, kUpperTop, kUpperBottom, px, py)) ||
         ((s & kB) && vertical(kRightCol, kUpperTop, kUpperBottom, px, py)) ||
         ((s & kE) && vertical(kLeftCol, kLowerTop, kLowerBottom, px, py)) ||
         ((s & kC) && vertical(kRightCol, kLowerTop, kLowerBottom, px, py));
}

// The figures the panel draws, row masks worked out once.
struct Figures {
  static constexpr char kChars[] = "0123456789-.";
  uint32_t rows[sizeof kChars - 1][kBigHeight] = {};
  Figures() {
    for (size_t i = 0; i + 1 < sizeof kChars; ++i)
      for (int py = 0; py < kBigHeight; ++py)
        for (int px = 0; px < 24; ++px)
          if (lit(kChars[i], px, py)) rows[i][py] |= 1u << (23 - px);
  }
};

const Figures& figures() {
  static const Figures f;
  return f;
}

}  // namespace

uint32_t big_figure_row(char c, int py) {
  if (py < 0 || py >= kBigHeight) return 0;
  int index = c == '-' ? 10 : c == '.' ? 11 : (c >= '0' && c <= '9') ? c - '0' : -1;
  return index < 0 ? 0 : figures().rows[index][py];
}

bool big_figure_pixel(char c, int px, int py) {
  return px >= 0 && px < big_figure_width(c) && (big_figure_row(c, py) & (1u << (23 - px)));
}

}  // namespace kvr::ui
