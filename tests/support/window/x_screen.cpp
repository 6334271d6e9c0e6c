// SPDX-License-Identifier: MIT

#include "support/window/x_screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <cstdio>

namespace kvr::test {

// Copies the root window of an X display into a buffer of RGB pixels and writes such a buffer as a
// PNG file. The connection is opened here, held in x_ and closed by the destructor; x_ is null
// when the display could not be opened, and capture() needs an open one.
XScreen::XScreen(const std::string& display) : x_(XOpenDisplay(display.c_str())) {}

XScreen::~XScreen() {
  if (x_) XCloseDisplay(static_cast<Display*>(x_));
}

ScreenPicture XScreen::capture() {
  auto* x = static_cast<Display*>(x_);
  XSync(x, False);
  const Window root = DefaultRootWindow(x);
  XWindowAttributes a;
  XGetWindowAttributes(x, root, &a);
  ScreenPicture c;
  c.w = a.width;
  c.h = a.height;
  XImage* img = XGetImage(x, root, 0, 0, static_cast<unsigned>(c.w), static_cast<unsigned>(c.h), AllPlanes, ZPixmap);
  c.px.resize(static_cast<size_t>(c.w) * c.h);
  for (int y = 0; y < c.h; ++y)
    for (int xx = 0; xx < c.w; ++xx) {
      const unsigned long p = XGetPixel(img, xx, y);
      // Reads the pixel as 0xRRGGBB, each cast keeping the low byte: 0x336699 gives 0x33, 0x66 and
      // 0x99.
      c.px[static_cast<size_t>(y) * c.w + xx] = {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                                                 static_cast<uint8_t>(p)};
    }
  XDestroyImage(img);
  return c;
}

void save_png(const ScreenPicture& p, const std::filesystem::path& file) {
  std::filesystem::create_directories(file.parent_path());
  FILE* f = std::fopen(file.c_str(), "wb");
  // A file that cannot be opened leaves no picture and raises no error.
  if (!f) return;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here with a non-zero value, so the cleanup for every
  // failed call below sits in this branch.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(p.w), static_cast<png_uint_32>(p.h), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Each row is handed over straight from px, which relies on a pixel being three packed bytes in
  // red, green, blue order.
  for (int y = 0; y < p.h; ++y)
    png_write_row(png, reinterpret_cast<png_const_bytep>(&p.px[static_cast<size_t>(y) * p.w]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

}  // namespace kvr::test
