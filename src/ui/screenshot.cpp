// SPDX-License-Identifier: MIT

#include "ui/screenshot.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kvr::ui {
namespace {

void on_png_error(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  if (error) *error = message;
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// Everything libpng touches across its longjmp lives here, outside the
// function that calls setjmp.
struct PngJob {
  FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<png_bytep> rows;
  std::vector<uint8_t> pixels;
};

bool encode(PngJob& job, const Screen& screen) {
  if (setjmp(png_jmpbuf(job.png))) return false;
  png_init_io(job.png, job.file);
  png_set_IHDR(job.png, job.info, Screen::kWidth, Screen::kHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color plte[16];
  for (int i = 0; i < 16; ++i) {
    const Rgb6& c = screen.palette[static_cast<size_t>(i)];
    plte[i] = png_color{expand6(c.r & 63), expand6(c.g & 63), expand6(c.b & 63)};
  }
  png_set_PLTE(job.png, job.info, plte, 16);
  png_set_rows(job.png, job.info, job.rows.data());
  png_write_png(job.png, job.info, PNG_TRANSFORM_IDENTITY, nullptr);
  return true;
}

}  // namespace

bool write_indexed_png(const Screen& screen, const std::string& path, std::string& error) {
  PngJob job;
  // The kit only ever stores 0..15; anything else would fall outside PLTE.
  job.pixels.resize(screen.pixels.size());
  for (size_t i = 0; i < screen.pixels.size(); ++i) job.pixels[i] = screen.pixels[i] & 0x0F;
  job.rows.resize(Screen::kHeight);
  for (int y = 0; y < Screen::kHeight; ++y) job.rows[y] = job.pixels.data() + static_cast<size_t>(y) * Screen::kWidth;

  job.file = std::fopen(path.c_str(), "wb");
  if (!job.file) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_png_error, on_png_warning);
  if (job.png) job.info = png_create_info_struct(job.png);
  bool ok = job.png && job.info && encode(job, screen);
  if (!job.png || !job.info) error = "out of memory for the PNG encoder";
  if (!ok) error = "cannot write " + path + ": " + error;
  png_destroy_write_struct(&job.png, &job.info);
  if (std::fclose(job.file) != 0 && ok) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    ok = false;
  }
  if (!ok) std::remove(path.c_str());
  return ok;
}

}  // namespace kvr::ui
