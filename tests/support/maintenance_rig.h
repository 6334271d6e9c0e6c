// SPDX-License-Identifier: MIT

// What the maintenance tests set up and look at: an instrument's working
// directory with a history and CMOS positions, and the pictures of the
// question box and the time box to find in the program's screenshots.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "acquisition/depth.h"
#include "shared/gb2312.h"
#include "shared/le_bytes.h"
#include "support/kit_fixture.h"
#include "support/png_reader.h"
#include "support/run_kvr.h"
#include "support/screen_probe.h"

namespace kvr::test {

// The value the test history holds in field k of record j. Field 2 (the
// return flow, which a backup leaves out) holds one marker everywhere.
inline constexpr float kFlowMarker = -4321.5f;  // no other field holds a negative value
inline float history_value(uint32_t j, int k) {
  return k == 2 ? kFlowMarker : static_cast<float>(j) + 0.125f * static_cast<float>(k + 1);
}

// hsdata.dat with 60000 records of history_value.
inline void write_history(const std::filesystem::path& dir) {
  std::vector<uint8_t> bytes(60000 * 24);
  for (uint32_t j = 0; j < 60000; ++j)
    for (int k = 0; k < 6; ++k) le::put_f32(bytes.data() + 24 * j + 4 * k, history_value(j, k));
  write_bytes(dir / "hsdata.dat", bytes);
}

// cmos.bin with hole depth and bit position `depth_units` (0.00001 m), a
// hook counter and the status bits 1–4 of ZT.
inline void write_cmos(const std::filesystem::path& dir, int32_t depth_units, int32_t hook = 0, uint8_t status = 0) {
  std::vector<uint8_t> b(128, 0);
  le::put_u32(b.data() + 107, static_cast<uint32_t>(hook));
  le::put_u32(b.data() + 111, static_cast<uint32_t>(depth_units));
  le::put_u32(b.data() + 115, static_cast<uint32_t>(depth_units));
  b[119] = DepthTracker::encode_status(status);
  write_owner_only(dir / "cmos.bin", b);
}

inline int32_t cmos_value(const std::filesystem::path& dir, int address) {
  const std::vector<uint8_t> b = read_bytes(dir / "cmos.bin");
  if (b.size() < static_cast<size_t>(address + 4)) return -1;
  return static_cast<int32_t>(le::get_u32(b.data() + address));
}

struct Area {
  int x0, y0, x1, y1;  // inclusive
};
// Every message of the instrument: column 10, y 100, 20 columns by 100 pixels.
inline constexpr Area kAskArea{80, 100, 239, 199};
inline constexpr Area kTimeBox{544, 14, 623, 43};

inline std::vector<uint8_t> pixels_of(const IndexedPng& img, Area a) {
  std::vector<uint8_t> px;
  if (img.pixels.empty()) return px;
  for (int y = a.y0; y <= a.y1; ++y)
    for (int x = a.x0; x <= a.x1; ++x) px.push_back(img.at(x, y));
  return px;
}

inline std::vector<uint8_t> pixels_of(const Screen& s, Area a) {
  std::vector<uint8_t> px;
  for (int y = a.y0; y <= a.y1; ++y)
    for (int x = a.x0; x <= a.x1; ++x) px.push_back(s.at(x, y));
  return px;
}

// The question box with this title and prompt (UTF-8) as the instrument
// draws it after start-up (background 15).
inline std::vector<uint8_t> ask_picture(const std::string& title, const std::string& prompt) {
  KitFixture f;
  f.kit._Background = 15;
  std::vector<uint8_t> shown;
  f.kit.geth = [&]() -> uint16_t {
    shown = pixels_of(f.screen, kAskArea);
    return 13;
  };
  f.kit.ask(10, 100, 20, 100, gb(title), gb(prompt));
  return shown;
}

// True when the screenshot shows that question box.
inline bool shows_ask(const std::filesystem::path& png, const std::string& title, const std::string& prompt) {
  return pixels_of(read_png(png), kAskArea) == ask_picture(title, prompt);
}

// The time box with this text (UTF-8) instead of the clock.
inline std::vector<uint8_t> time_box_picture(const std::string& text) {
  KitFixture f;
  f.kit._Background = 15;
  f.kit._Box(544, 14, 80, 30);
  f.kit.outxys(69, 20, 1, gb(text));
  return pixels_of(f.screen, kTimeBox);
}

// A whole file in one read (a program is megabytes).
inline std::vector<uint8_t> read_whole(const std::filesystem::path& file) {
  std::ifstream f(file, std::ios::binary | std::ios::ate);
  if (!f) return {};
  std::vector<uint8_t> b(static_cast<size_t>(f.tellg()));
  f.seekg(0);
  f.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return b;
}

// The built kvr program's bytes, read once: the upgrade file of the tests.
inline const std::vector<uint8_t>& kvr_program() {
  static const std::vector<uint8_t> bytes = read_whole(KVR_BINARY);
  return bytes;
}

}  // namespace kvr::test
