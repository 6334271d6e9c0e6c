// SPDX-License-Identifier: MIT

#include "ui/screenshot.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kvr::ui {
namespace {

// Turns rows of packed samples into PNG bytes in memory and, on request, into a file.
// screen_picture copies the framebuffer into a PngPicture, encode_png builds the row pointers and
// palette in a PngJob, and encode runs libpng, whose output callback appends to the caller's
// vector. A libpng error leaves its message in the caller's string and jumps back to the setjmp in
// encode, so encode_png still gets to free the structures. write_png opens the file only after the
// encoding has succeeded, so a bad picture leaves an existing file alone.
void on_png_error(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  if (error) *error = message;
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

void append_bytes(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

void no_flush(png_structp) {}

// Everything libpng touches across its longjmp lives here, outside the
// function that calls setjmp.
struct PngJob {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<png_bytep> rows;
  std::vector<png_color> plte;
};

bool encode(PngJob& job, const PngPicture& p, std::vector<uint8_t>& out) {
  // A longjmp skips destructors, so this function must not own objects that need one; its vectors
  // belong to the caller.
  if (setjmp(png_jmpbuf(job.png))) return false;
  png_set_write_fn(job.png, &out, append_bytes, no_flush);
  const bool indexed = !p.palette.empty();
  png_set_IHDR(job.png, job.info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height), p.bit_depth,
               indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (indexed) png_set_PLTE(job.png, job.info, job.plte.data(), static_cast<int>(job.plte.size()));
  png_set_rows(job.png, job.info, job.rows.data());
  png_write_png(job.png, job.info, PNG_TRANSFORM_IDENTITY, nullptr);
  return true;
}

}  // namespace

bool encode_png(const PngPicture& picture, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.rows.size() < picture.row_bytes * static_cast<size_t>(picture.height)) {
    error = "no picture to encode";
    return false;
  }
  PngJob job;
  job.rows.resize(static_cast<size_t>(picture.height));
  // The row pointers refer to the picture's own bytes, which must stay unchanged until encoding
  // ends. The cast is there because libpng's row type is not const, although writing only reads
  // the rows.
  for (int y = 0; y < picture.height; ++y)
    job.rows[static_cast<size_t>(y)] =
        const_cast<png_bytep>(picture.rows.data() + static_cast<size_t>(y) * picture.row_bytes);
  for (const auto& c : picture.palette) job.plte.push_back(png_color{c[0], c[1], c[2]});
  job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_png_error, on_png_warning);
  if (job.png) job.info = png_create_info_struct(job.png);
  const bool ok = job.png && job.info && encode(job, picture, out);
  if (!job.png || !job.info) error = "out of memory for the PNG encoder";
  png_destroy_write_struct(&job.png, &job.info);
  if (!ok) out.clear();
  return ok;
}

bool write_png(const PngPicture& picture, const std::string& path, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!encode_png(picture, bytes, error)) {
    error = "cannot write " + path + ": " + error;
    return false;
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (!ok) error = "cannot write " + path + ": " + std::strerror(errno);
  // Buffered bytes may reach the disk only at the close, so a full disk can show up here first.
  // Testing ok keeps the message of an earlier write error.
  if (std::fclose(file) != 0 && ok) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    ok = false;
  }
  if (!ok) std::remove(path.c_str());
  return ok;
}

PngPicture screen_picture(const Screen& screen) {
  PngPicture p;
  p.width = Screen::kWidth;
  p.height = Screen::kHeight;
  p.row_bytes = Screen::kWidth;
  // The kit only ever stores 0..15; anything else would fall outside PLTE.
  p.rows.resize(screen.pixels.size());
  for (size_t i = 0; i < screen.pixels.size(); ++i) p.rows[i] = screen.pixels[i] & 0x0F;
  for (int i = 0; i < 16; ++i) {
    const Rgb6& c = screen.palette[static_cast<size_t>(i)];
    // Only the low six bits of a component count, so 64 is taken as 0.
    p.palette.push_back({expand6(c.r & 63), expand6(c.g & 63), expand6(c.b & 63)});
  }
  return p;
}

bool write_indexed_png(const Screen& screen, const std::string& path, std::string& error) {
  return write_png(screen_picture(screen), path, error);
}

}  // namespace kvr::ui
