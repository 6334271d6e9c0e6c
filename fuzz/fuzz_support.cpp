// SPDX-License-Identifier: MIT

#include "fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include "shared/le_bytes.h"

namespace kvr::fuzz {

// Gives the fuzz targets a private directory, a way to carry several files in one input, and a
// check that aborts the run. Scratch owns its directory from construction to destruction, and its
// put and get go through put_file and get_file, which also work on paths outside it. make_bundle
// and split_bundle are two directions of one format, so a change to either must be matched in the
// other.
Scratch::Scratch() {
  std::random_device seed;
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    dir_ = base / ("kvr-fuzz-" + std::to_string(seed()));
    // create_directory returns false when the directory already exists, so a taken name draws
    // another number. The destructor therefore deletes only a directory this object made.
    if (std::filesystem::create_directory(dir_)) break;
  }
}

Scratch::~Scratch() {
  // The error_code overload does not report failure by throwing, which would end the program from
  // a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void Scratch::clear() {
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) std::filesystem::remove_all(entry.path());
}

void put_file(const std::filesystem::path& file, const Bytes& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Flushing here brings a full disk to light; left to the stream's destructor, the failure would
  // go unseen.
  require(static_cast<bool>(out.flush()), "the scratch directory takes a file");
}

std::optional<Bytes> get_file(const std::filesystem::path& file) {
  // Opening at the end makes tellg the file's size.
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  Bytes bytes(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  require(static_cast<bool>(in), "a scratch file can be read");
  return bytes;
}

Bytes loaded_image(Bytes built_in, const Bytes& file) {
  std::copy_n(file.begin(), std::min(file.size(), built_in.size()), built_in.begin());
  return built_in;
}

void Scratch::put(const std::string& name, const Bytes& bytes) const { put_file(dir_ / name, bytes); }

std::optional<Bytes> Scratch::get(const std::string& name) const { return get_file(dir_ / name); }

namespace {

std::unique_ptr<Display> headless_display() {
  std::string error;
  auto display = make_display("headless", error);
  require(display != nullptr, "a headless display can be had");
  return display;
}

}  // namespace

KitWorld::KitWorld()
    : clock(date_time(2024, 3, 15, 9, 5, 7)),
      display(headless_display()),
      host(clock, *display, screen, input),
      kit(screen, input, host) {
  kit.default_palette();
}

std::vector<std::optional<Bytes>> split_bundle(const uint8_t* data, size_t size, size_t files) {
  std::vector<std::optional<Bytes>> out;
  size_t at = 0;
  for (size_t f = 0; f < files; ++f) {
    // `at` never passes `size`, so the subtraction cannot wrap. One to three stray bytes are
    // dropped, and this part and all later ones are empty.
    if (size - at < 4) {
      out.emplace_back(Bytes());
      at = size;
      continue;
    }
    const uint32_t length = le::get_u32(data + at);
    at += 4;
    if (length == kAbsent) {
      out.emplace_back(std::nullopt);
      continue;
    }
    const size_t n = std::min<size_t>(length, size - at);
    out.emplace_back(Bytes(data + at, data + at + n));
    at += n;
  }
  return out;
}

Bytes make_bundle(const std::vector<std::optional<Bytes>>& files) {
  Bytes out;
  for (const auto& f : files) {
    uint8_t length[4];
    // An empty file is length 0 and an absent one the bare marker, so split_bundle tells them
    // apart.
    le::put_u32(length, f ? static_cast<uint32_t>(f->size()) : kAbsent);
    out.insert(out.end(), length, length + 4);
    if (f) out.insert(out.end(), f->begin(), f->end());
  }
  return out;
}

bool one_clean_line(const std::string& text, bool ended) {
  std::string_view body = text;
  if (ended) {
    if (body.empty() || body.back() != '\n') return false;
    body.remove_suffix(1);
  }
  return std::none_of(body.begin(), body.end(), [](char c) {
    // Where char is signed, bytes from 0x80 up are negative; without the cast UTF-8 text would
    // count as control characters.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "broken promise: %s\n", what);
  std::abort();
}

}  // namespace kvr::fuzz
