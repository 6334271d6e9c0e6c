// SPDX-License-Identifier: MIT

// What the fuzz targets and their seed generator share: a scratch
// directory for the readers that take a path, the bundle that carries
// several files in one fuzz input, and the check that stops a run when a
// reader breaks a promise it makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/host.h"
#include "platform/virtual_clock.h"
#include "ui/kit.h"

namespace kvr::fuzz {

using Bytes = std::vector<uint8_t>;

// A directory of its own under the temporary directory (TMPDIR), removed
// when the object goes. A target keeps one for its whole run and empties it
// before each input.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }
  // Removes everything in the directory.
  void clear();
  void put(const std::string& name, const Bytes& bytes) const;
  // The file's bytes; nullopt when there is no such file.
  std::optional<Bytes> get(const std::string& name) const;

 private:
  std::filesystem::path dir_;
};

// A file's bytes written or read whole, anywhere (the scratch directory's
// subdirectories too); nullopt when there is no such file.
void put_file(const std::filesystem::path& file, const Bytes& bytes);
std::optional<Bytes> get_file(const std::filesystem::path& file);

// The image a fixed-size file's loader keeps and saves back: the built-in
// file with as much of `file` over its start as there is.
Bytes loaded_image(Bytes built_in, const Bytes& file);

// The kit on a headless display and a virtual clock: enough to draw what a
// reader loaded (the progress window, the curve, text in a loaded font).
struct KitWorld {
  KitWorld();
  VirtualClock clock;
  Screen screen;
  InputQueue input;
  std::unique_ptr<Display> display;
  Host host;
  ui::Kit kit;
};

// A bundle: for each file in a fixed order, a 32-bit little-endian length
// and then that many bytes. Length 0xFFFFFFFF marks a file that is absent;
// a length beyond the end of the input takes what is left, and files the
// input does not reach are empty.
inline constexpr uint32_t kAbsent = 0xFFFFFFFFu;
std::vector<std::optional<Bytes>> split_bundle(const uint8_t* data, size_t size, size_t files);
Bytes make_bundle(const std::vector<std::optional<Bytes>>& files);

// True when `text` is one line free of control characters (ended by a
// newline when `ended` is set): what a message quoting outside text must be.
bool one_clean_line(const std::string& text, bool ended);

// Ends the run with a message when a reader breaks a promise it makes
// (libFuzzer then keeps the input that did it).
void require(bool ok, const char* what);

}  // namespace kvr::fuzz
