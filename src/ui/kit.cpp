// SPDX-License-Identifier: MIT

// The kit's environment, palette, pointer, mouse and key helpers, and the
// saved screen blocks.
#include "ui/kit.h"

#include <algorithm>

#include "ui/raster.h"

namespace kvr::ui {

// mouse_hidden_ starts at 1, so the pointer stays hidden until the first light_mouse; the call
// brings the screen's flag into line with that.
Kit::Kit(Screen& screen, InputQueue& input, Host& host) : screen_(screen), input_(input), host_(host) {
  set_pointer_visible();
}

bool Kit::load_HZK(const std::string& path, std::string* why) { return fonts_.load_hzk16(path, why); }

void Kit::free_HZK() { fonts_.free_hzk16(); }

void Kit::close_display() {
  screen_.blanked = true;
  screen_.dirty = true;
}

void Kit::open_display() {
  screen_.blanked = false;
  screen_.dirty = true;
}

void Kit::set_color(int index, uint8_t r, uint8_t g, uint8_t b) {
  if (index < 0 || index >= static_cast<int>(screen_.palette.size())) return;
  // Components are masked, not clamped: 64 becomes 0, not 63.
  screen_.palette[static_cast<size_t>(index)] =
      Rgb6{static_cast<uint8_t>(r & 63), static_cast<uint8_t>(g & 63), static_cast<uint8_t>(b & 63)};
  screen_.dirty = true;
}

void Kit::default_palette() {
  static constexpr Rgb6 kVga[16] = {
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
      {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63}, {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
  };
  for (int i = 0; i < 16; ++i) set_color(i, kVga[i].r, kVga[i].g, kVga[i].b);
  set_color(16, 0, 0, 0);
}

// ---- pointer and mouse ----

void Kit::set_pointer_visible() {
  bool shown = mouse_hidden_ == 0;
  // Nested hides change nothing visible, so only a real change marks the screen dirty.
  if (screen_.pointer_visible != shown) {
    screen_.pointer_visible = shown;
    screen_.dirty = true;
  }
}

void Kit::delight_mouse() {
  ++mouse_hidden_;
  set_pointer_visible();
}

void Kit::light_mouse() {
  // Stops at 0: a surplus call would otherwise make the count negative, and the pointer would read
  // as hidden.
  if (mouse_hidden_ > 0) --mouse_hidden_;
  set_pointer_visible();
}

uint16_t Kit::get_mouse_status() {
  // The position is refreshed even while the pointer is hidden; only the buttons are then reported
  // as 0.
  _MouseCol = input_.mouse_x;
  _MouseRow = input_.mouse_y;
  if (!mouse_shown()) return 0;
  uint8_t bits = input_.buttons & (kMouseLeft | kMouseRight | kMouseMiddle);
  return bits ? static_cast<uint16_t>(code::kMouseBase + bits) : 0;
}

void Kit::wait_step() {
  if (wait_pass)
    wait_pass();
  else
    host_.pass();
}

// Ends only when input_.buttons drops to 0, so the step in wait_step has to let input through.
void Kit::till_mouse_pop(uint16_t /*code*/) {
  while (input_.buttons != 0) wait_step();
}

void Kit::ungeth(uint16_t code) { input_.pushed_codes.push_back(code); }

// ---- screen blocks ----

std::unique_ptr<Block> Kit::getblock(int col, int y, int width_cols, int h) {
  auto block = std::make_unique<Block>();
  block->x = col * 8;
  block->y = y;
  // Nothing beyond the screen's size can be on it.
  block->w = std::clamp(width_cols, 0, Screen::kWidth / 8) * 8;
  // Limits the size but not the origin, so an area reaching past the screen's edge is still read
  // through get_pixel at those positions.
  block->h = std::clamp(h, 0, Screen::kHeight);
  // One byte per pixel, row after row, block->w bytes to a row.
  block->pixels.resize(static_cast<size_t>(block->w) * static_cast<size_t>(block->h));
  for (int row = 0; row < block->h; ++row)
    for (int c = 0; c < block->w; ++c)
      block->pixels[static_cast<size_t>(row) * block->w + c] =
          static_cast<uint8_t>(get_pixel(screen_, block->x + c, block->y + row));
  return block;
}

// Takes ownership, so the block is freed on return and can be put back only once.
void Kit::putblock(int col, int y, int width_cols, int h, std::unique_ptr<Block> block) {
  if (!block) return;
  // Copies the smaller of the asked and saved sizes. For a block 104 wide and 8 columns asked, 64
  // pixels of each row are drawn, while the row stride stays 104.
  int w = std::min(std::max(width_cols, 0) * 8, block->w);
  int rows = std::min(std::max(h, 0), block->h);
  for (int row = 0; row < rows; ++row)
    for (int c = 0; c < w; ++c)
      put_pixel(screen_, col * 8 + c, y + row, block->pixels[static_cast<size_t>(row) * block->w + c]);
}

}  // namespace kvr::ui
