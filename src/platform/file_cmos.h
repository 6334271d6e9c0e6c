// SPDX-License-Identifier: MIT

// CMOS bytes kept in a 128-byte file ("cmos.bin"): byte i of the file is
// CMOS address i. A missing file is created with 128 zero bytes, as the
// other small files are written (side file, flush, rename), so that it
// exists whole or not at all; a side file a cut left behind is removed.
// The bytes hold the access password, so a new file is readable and
// writable by its owner only (0600); an existing file keeps the mode its
// installer gave it, but one open to other users is named on stderr once,
// when it is opened.
// Bytes a short file lacks read 0 (and are added when written); bytes
// beyond 128 are ignored. Every write goes to the file at once (one pwrite
// per block); sync makes them durable with fdatasync. A write or flush the
// disk refuses is reported by take_failure.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "platform/cmos_bytes.h"
#include "platform/files.h"

namespace kvr {

class FileCmos : public CmosBytes {
 public:
  static constexpr int kSize = 128;

  // Opens or creates the file. Null with a one-line reason in *error when
  // it can be neither opened for update nor created.
  static std::unique_ptr<FileCmos> open(const std::filesystem::path& path, std::string* error);
  // Writes a new file of these bytes (its owner's only), as a missing one
  // is created; false when it cannot be written.
  static bool write_new(const std::filesystem::path& path, std::span<const uint8_t> bytes);

  uint8_t read(uint8_t address) override;
  void write(uint8_t address, uint8_t value) override;
  void write_block(uint8_t address, const uint8_t* data, size_t n) override;
  void sync() override;
  std::string take_failure() override;
  std::string medium() const override { return path_.string(); }

 private:
  FileCmos(File file, std::filesystem::path path) : file_(std::move(file)), path_(std::move(path)) {}
  File file_;
  std::filesystem::path path_;
  std::array<uint8_t, kSize> image_{};
  std::string failure_;
};

}  // namespace kvr
