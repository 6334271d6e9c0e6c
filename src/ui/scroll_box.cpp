// SPDX-License-Identifier: MIT

// Scroll boxes: a 16-pixel bar with an arrow button at each end and a
// 16-pixel thumb whose place along the track shows pos out of range.
#include <algorithm>
#include <cstdint>

#include "ui/kit.h"
#include "ui/raster.h"

namespace kvr::ui {
namespace {

// Draws a vertical or horizontal scroll bar and turns one key or mouse code into a new position.
// scroll_box works in distances along and across the bar, so both directions share its logic, and
// Track converts between positions 0..range and pixel offsets of the thumb. A call limits pos,
// applies the key, stores the result and repaints what changed. Between calls oldpos carries the
// thumb's last pixel offset, with -1 asking for the whole bar. A drag stays inside the call until
// the button is released.
constexpr int kBreadth = 16;  // the bar's thickness, the arrow buttons and the thumb
// Kit colours of the bar.
constexpr int kFace = 7, kLight = 15, kDark = 8, kLine = 0;

// Positions along the bar, in pixels from its start.
struct Track {
  int len;
  int start() const { return kBreadth; }
  int length() const { return std::max(len - 2 * kBreadth, 0); }
  // The thumb takes up part of the track itself: a bar of len 100 has a track of 68 pixels and 52
  // of travel.
  int travel() const { return std::max(length() - kBreadth, 0); }
  // With 52 pixels of travel and range 10, pos 5 gives offset 26. The product is 64-bit so that a
  // large range cannot overflow it.
  int thumb_offset(int pos, int range) const {
    return range > 0 ? static_cast<int>(int64_t{pos} * travel() / range) : 0;
  }
  // Inverse of thumb_offset, rounded to the nearest position by adding half the travel: offset 29
  // of 52 with range 10 gives (290 + 26) / 52 = 6. The early return avoids a division by zero on a
  // bar too short for the thumb to move.
  int pos_at(int offset, int range) const {
    if (travel() == 0 || range <= 0) return 0;
    return static_cast<int>((int64_t{offset} * range + travel() / 2) / travel());
  }
};

}  // namespace

void Kit::scroll_v_box(int x, int y, int len, int pagesize, uint16_t key, int range, uint16_t& pos, int16_t& oldpos) {
  scroll_box(true, x, y, len, pagesize, key, range, pos, oldpos);
}

void Kit::scroll_h_box(int x, int y, int len, int pagesize, uint16_t key, int range, uint16_t& pos, int16_t& oldpos) {
  scroll_box(false, x, y, len, pagesize, key, range, pos, oldpos);
}

void Kit::scroll_box(bool vertical, int x, int y, int len, int pagesize, uint16_t key, int range, uint16_t& pos,
                     int16_t& oldpos) {
  // The clamps below need a range of at least 0.
  range = std::max(range, 0);
  const Track track{len};
  // Maps (along, across) bar coordinates to the screen.
  auto rect = [&](int along, int across, int a_len, int c_len, int colour) {
    if (vertical)
      fill_rect(screen_, x + across, y + along, c_len, a_len, colour);
    else
      fill_rect(screen_, x + along, y + across, a_len, c_len, colour);
  };
  auto raised = [&](int along) {
    rect(along, 0, kBreadth, kBreadth, kFace);
    if (vertical)
      _Hole(x + 1, y + along + 1, kBreadth - 2, kBreadth - 2, kDark, kLight, 1);
    else
      _Hole(x + along + 1, y + 1, kBreadth - 2, kBreadth - 2, kDark, kLight, 1);
    int ax = vertical ? x : x + along, ay = vertical ? y + along : y;
    draw_rectangle(ax, ay, ax + kBreadth - 1, ay + kBreadth - 1, kLine);
  };
  // A small triangle pointing backward (dir −1) or forward (+1).
  auto arrow = [&](int along, int dir) {
    raised(along);
    for (int i = 0; i < 4; ++i) {
      // The tip is the 2-pixel row at i = 0, at 6 for a backward arrow and 9 for a forward one;
      // the rows widen to 8 pixels away from it.
      int a = dir < 0 ? 6 + i : 9 - i;
      rect(along + a, 7 - i, 1, 2 + 2 * i, kLine);
    }
  };
  // Repaints the whole track, which also wipes out the thumb at its old place.
  auto draw_track = [&](int thumb) {
    int x0 = vertical ? x : x + track.start(), y0 = vertical ? y + track.start() : y;
    int w = vertical ? kBreadth : track.length(), h = vertical ? track.length() : kBreadth;
    fill_rect(screen_, x0, y0, w, h, kFace);
    _Bar(x0, y0, w, h, kLight, 0x55550000);
    _Bar(x0, y0, w, h, kLight, 0xAAAA0000);
    if (track.length() >= kBreadth) raised(track.start() + thumb);
  };

  int p = std::min<int>(pos, range);
  // A vertical bar answers the Up, Down, PgUp, PgDn, Home and End codes, a horizontal one only
  // Left and Right; codes for the other direction leave p alone.
  switch (key) {
    case code::kLeftShiftUp:
      p = vertical ? p - 1 : p;
      break;
    case code::kLeftShiftDown:
      p = vertical ? p + 1 : p;
      break;
    case code::kLeftShiftPgUp:
      p = vertical ? p - pagesize : p;
      break;
    case code::kLeftShiftPgDn:
      p = vertical ? p + pagesize : p;
      break;
    case code::kLeftShiftHome:
      p = vertical ? 0 : p;
      break;
    case code::kLeftShiftEnd:
      p = vertical ? range : p;
      break;
    case code::kLeftShiftLeft:
      p = vertical ? p : p - 1;
      break;
    case code::kLeftShiftRight:
      p = vertical ? p : p + 1;
      break;
    default:
      break;
  }
  bool pressed = false, dragging = false;
  int grab = 0;
  if (key == code::kMouseLeft) {
    int along = (vertical ? _MouseRow - y : _MouseCol - x);
    int across = (vertical ? _MouseCol - x : _MouseRow - y);
    if (across >= 0 && across < kBreadth && along >= 0 && along < len) {
      // Uses the position before the click. With len 100, range 10 and p = 5 the thumb covers 42
      // to 57, so a click at 30 pages back, one at 70 pages forward and one at 90 hits the end
      // button.
      int thumb = track.start() + track.thumb_offset(p, range);
      pressed = true;
      if (along < kBreadth)
        p -= 1;
      else if (along >= len - kBreadth)
        p += 1;
      else if (along < thumb)
        p -= pagesize;
      else if (along >= thumb + kBreadth)
        p += pagesize;
      else {
        dragging = true;
        // Remembers where on the thumb it was caught, so it does not jump to the pointer.
        grab = along - thumb;
      }
    }
  }
  p = std::clamp(p, 0, range);
  pos = static_cast<uint16_t>(p);

  auto update = [&]() {
    int thumb = track.thumb_offset(pos, range);
    // oldpos holds pixels, not a position, so steps too small to move the thumb by a pixel repaint
    // nothing.
    if (oldpos == -1) {
      delight_mouse();
      if (vertical)
        draw_rectangle(x, y, x + kBreadth - 1, y + len - 1, kLine);
      else
        draw_rectangle(x, y, x + len - 1, y + kBreadth - 1, kLine);
      arrow(0, -1);
      arrow(len - kBreadth, 1);
      draw_track(thumb);
      light_mouse();
    } else if (thumb != oldpos) {
      delight_mouse();
      draw_track(thumb);
      light_mouse();
    }
    oldpos = static_cast<int16_t>(thumb);
  };
  update();

  if (dragging) {
    // The thumb follows the pointer until the button is let go.
    while (input_.buttons & kMouseLeft) {
      wait_step();
      int along = (vertical ? input_.mouse_y - y : input_.mouse_x - x);
      int offset = std::clamp(along - grab - track.start(), 0, track.travel());
      // The thumb snaps to whole positions: offset 30 of 52 with range 10 gives pos 6, which
      // update draws at offset 31.
      pos = static_cast<uint16_t>(std::clamp(track.pos_at(offset, range), 0, range));
      update();
    }
  } else if (pressed) {
    till_mouse_pop(key);
  }
}

}  // namespace kvr::ui
