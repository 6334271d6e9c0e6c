// SPDX-License-Identifier: MIT

// The kiosk start: scripts/kiosk-screenshot.sh runs the program the way the
// service does, full screen in the compositor cage (its headless output),
// and photographs the display. The photograph must show the instrument and
// nothing else: the picture placed as the program places it in a window of
// the display's size, the same colours as the instrument's own screen in
// what does not move (the menu and the version), and around it only the
// border colour (no other window, no pointer, no panel of a desktop).
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <vector>

#include "platform/sdl_display.h"
#include "support/png_reader.h"
#include "support/run_kvr.h"

namespace kvr::test {
namespace {

struct RgbPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  std::array<uint8_t, 3> at(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

bool read_rgb_png(const std::filesystem::path& file, RgbPicture& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
}

TEST(Kiosk, TheInstrumentAloneFillsTheDisplay) {
  TempDir dir;
  const RunResult shot = run_program(
      dir.path(), "/bin/sh", {KVR_SOURCE_DIR "/scripts/kiosk-screenshot.sh", dir.path().string(), KVR_BINARY}, 240);
  ASSERT_EQ(shot.status, 0) << shot.out << shot.err;

  RgbPicture display;
  ASSERT_TRUE(read_rgb_png(dir / "kiosk.png", display));
  IndexedPng screen;
  std::string error;
  ASSERT_TRUE(read_indexed_png((dir / "framebuffer.png").string(), screen, error)) << error;
  ASSERT_EQ(screen.width, 640);

  const PictureRect p = picture_rect(display.width, display.height);
  ASSERT_TRUE(p.whole);
  const std::array<uint8_t, 3> border = display.at(0, 0);
  long outside_other = 0;
  for (int y = 0; y < display.height; ++y)
    for (int x = 0; x < display.width; ++x) {
      const bool inside = x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h;
      if (!inside && display.at(x, y) != border) ++outside_other;
    }
  EXPECT_EQ(outside_other, 0) << "pixels around the picture that are not its border";

  // The menu and the version line do not change while the rig drills.
  long differing = 0;
  for (int y = 360; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const std::array<uint8_t, 3> drawn = screen.palette.at(screen.at(x, y));
      if (display.at(p.x + x * p.w / 640, p.y + y * p.h / 480) != drawn) ++differing;
    }
  EXPECT_EQ(differing, 0) << "of the menu's pixels on the display";
}

}  // namespace
}  // namespace kvr::test
