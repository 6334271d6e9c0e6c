// SPDX-License-Identifier: MIT

// Clipped pixel access to the indexed screen. Every kit drawing operation
// goes through these, so nothing is ever written outside the 640×480 array
// and every write marks the screen for presenting.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/screen.h"

namespace kvr::ui {

// Colours are palette indices 0..15; larger values wrap into that range.
constexpr uint8_t colour_index(int c) { return static_cast<uint8_t>(c & 0x0F); }

inline bool on_screen(int x, int y) { return x >= 0 && y >= 0 && x < Screen::kWidth && y < Screen::kHeight; }

void put_pixel(Screen& s, int x, int y, int colour);
// 0 outside the screen.
int get_pixel(const Screen& s, int x, int y);
// Solid w×h rectangle at x,y; parts off the screen are dropped.
void fill_rect(Screen& s, int x, int y, int w, int h, int colour);

}  // namespace kvr::ui
