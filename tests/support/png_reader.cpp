// SPDX-License-Identifier: MIT

#include "support/png_reader.h"

#include <png.h>

#include <cstdio>

namespace kvr::test {
namespace {

// Decodes a palette PNG with libpng into plain index bytes. read_indexed_png opens the file,
// creates the libpng structures and hands them to decode, then releases them and the file
// whichever way decode ended. A libpng error leaves through on_error, which stores the message in
// the caller's string and jumps back into decode.
void on_error(png_structp png, png_const_charp message) {
  if (auto* error = static_cast<std::string*>(png_get_error_ptr(png))) *error = message;
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// Lives in read_indexed_png, outside the frame that calls setjmp, so the handles and row pointers
// outlast a jump and can still be released.
struct ReadJob {
  FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<png_bytep> rows;
};

bool decode(ReadJob& job, IndexedPng& out, std::string& error) {
  // Has to come before the other libpng calls of decode: on_error lands here with 1, and decode
  // returns false.
  if (setjmp(png_jmpbuf(job.png))) return false;
  png_init_io(job.png, job.file);
  png_read_info(job.png, job.info);
  out.width = static_cast<int>(png_get_image_width(job.png, job.info));
  out.height = static_cast<int>(png_get_image_height(job.png, job.info));
  out.bit_depth = png_get_bit_depth(job.png, job.info);
  out.colour_type = png_get_color_type(job.png, job.info);
  // With 8-bit indices a row takes exactly width bytes, which the row pointers below rely on.
  if (out.colour_type != PNG_COLOR_TYPE_PALETTE || out.bit_depth != 8) {
    error = "not an 8-bit indexed PNG";
    return false;
  }
  png_colorp plte = nullptr;
  int entries = 0;
  if (png_get_PLTE(job.png, job.info, &plte, &entries) & PNG_INFO_PLTE)
    for (int i = 0; i < entries; ++i) out.palette.push_back({plte[i].red, plte[i].green, plte[i].blue});
  out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0);
  job.rows.resize(static_cast<size_t>(out.height));
  for (int y = 0; y < out.height; ++y) job.rows[y] = out.pixels.data() + static_cast<size_t>(y) * out.width;
  png_read_image(job.png, job.rows.data());
  png_read_end(job.png, nullptr);
  return true;
}

}  // namespace

bool read_indexed_png(const std::string& path, IndexedPng& out, std::string& error) {
  out = IndexedPng{};
  ReadJob job;
  job.file = std::fopen(path.c_str(), "rb");
  if (!job.file) {
    error = "cannot open " + path;
    return false;
  }
  job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, on_error, on_warning);
  if (job.png) job.info = png_create_info_struct(job.png);
  bool ok = job.png && job.info && decode(job, out, error);
  png_destroy_read_struct(&job.png, &job.info, nullptr);
  std::fclose(job.file);
  return ok;
}

}  // namespace kvr::test
