// SPDX-License-Identifier: MIT

// The line editor for a number: a field of `width` characters at a text
// column, typed through the event poll.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/kit.h"
#include "ui/raster.h"

namespace kvr::ui {
namespace {

bool is_number_char(uint16_t k) { return (k >= '0' && k <= '9') || k == '+' || k == '-' || k == '.'; }

// How a key ends the typing, if it does.
bool ending(uint16_t k, EditEnd& end) {
  if (k == code::kEnter)
    end = EditEnd::kEnter;
  else if (k == code::kEsc)
    end = EditEnd::kEscape;
  else if (k >= code::kMouseFirst && k <= code::kMouseLast)
    end = EditEnd::kMouse;
  else if (k == code::kUp || k == code::kDown || k == code::kPgUp || k == code::kPgDn || k == code::kTab)
    end = EditEnd::kNavigation;
  else
    return false;
  return true;
}

}  // namespace

EditEnd Kit::getxyf(int col, int y, float* value, int width, int dec, float lo, float hi, bool secret) {
  width = std::clamp(width, 1, Screen::kWidth / 8);
  dec = std::clamp(dec, 0, 9);
  const int field_x = col * 8, field_w = width * 8;
  std::string text;
  size_t cursor = 0;

  auto show = [&](const std::string& s, bool with_cursor) {
    delight_mouse();
    fill_rect(screen_, field_x, y, field_w, Fonts::kGlyphHeight, _EditBk);
    // A secret shows one mark per character typed, never the digits.
    draw_text(field_x, y, _EditColor, -1, secret ? std::string(text.size(), '*') : s, 1, 1);
    if (with_cursor) {
      // A two-pixel bar just left of the insertion point, kept inside the field.
      int cx = std::clamp(field_x + 8 * static_cast<int>(cursor) - 1, field_x, field_x + field_w - 2);
      fill_rect(screen_, cx, y, 2, Fonts::kGlyphHeight, _EditColor);
    }
    light_mouse();
  };

  for (;;) {
    show(text, true);
    uint16_t k = geth ? geth() : code::kEsc;
    EditEnd end;
    if (ending(k, end)) {
      float v = text.empty() ? 0.0f : std::strtof(text.c_str(), nullptr);
      bool in_range = v >= lo && v <= hi;
      if (end == EditEnd::kEscape || k == code::kMouseRight) {
        // Leaving at once; a value the bounds refuse never reaches the caller.
        if (in_range && value) *value = v;
        show(text, false);
        return end;
      }
      if (!in_range) {
        host_.display().tone(900, 100);
        text.clear();
        cursor = 0;
        continue;
      }
      if (value) *value = v;
      char shown[128];
      std::snprintf(shown, sizeof shown, "%*.*f", width, dec, static_cast<double>(v));
      show(shown, false);
      return end;
    }
    if (is_number_char(k)) {
      if (text.size() < static_cast<size_t>(width)) text.insert(cursor++, 1, static_cast<char>(k));
    } else if (k == code::kBackspace) {
      if (cursor > 0) text.erase(--cursor, 1);
    } else if (k == code::kDelete) {
      if (cursor < text.size()) text.erase(cursor, 1);
    } else if (k == code::kHome) {
      cursor = 0;
    } else if (k == code::kEnd) {
      cursor = text.size();
    } else if (k == code::kLeft) {
      if (cursor > 0) --cursor;
    } else if (k == code::kRight) {
      if (cursor < text.size()) ++cursor;
    }
  }
}

}  // namespace kvr::ui
