// SPDX-License-Identifier: MIT

// Pictures of an X server's screen, for checking what a window shows. Kept
// apart from the tests so that Xlib's macros meet no other header.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kvr::test {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
static_assert(sizeof(Rgb) == 3);

struct ScreenPicture {
  int w = 0, h = 0;
  std::vector<Rgb> px;
  Rgb at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

// A connection to the X server named by `display` (":N").
class XScreen {
 public:
  explicit XScreen(const std::string& display);
  ~XScreen();
  XScreen(const XScreen&) = delete;
  XScreen& operator=(const XScreen&) = delete;
  bool connected() const { return x_ != nullptr; }
  // The whole screen as it is now.
  ScreenPicture capture();

 private:
  void* x_ = nullptr;  // the Xlib Display
};

// Writes the picture as an RGB PNG (to be looked at).
void save_png(const ScreenPicture& p, const std::filesystem::path& file);

}  // namespace kvr::test
