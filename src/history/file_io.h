// SPDX-License-Identifier: MIT

// File helpers for the history files: range reads that never fail loudly,
// and creation of an all-zero file that is on stable storage (with its
// directory entry) before it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "platform/files.h"

namespace kvr {

enum class OpenResult { kOpened, kMissing, kUnreadable };

// Reads a file of fixed-size records, a range at a time. Records beyond the
// file's end or after a read error, and a last record cut short, read as
// zeros: a short or damaged file loads as far as it goes.
class RecordReader {
 public:
  RecordReader(const std::filesystem::path& path, size_t record_bytes);

  OpenResult how() const { return how_; }
  // Fills out[0 … count × record_bytes) with records first … first + count − 1.
  void read(uint32_t first, uint32_t count, uint8_t* out);

 private:
  File file_;
  OpenResult how_ = OpenResult::kMissing;
  size_t record_bytes_;
};

// Creates `path` (only if it does not exist) holding `bytes` zero bytes,
// flushed to stable storage with its directory entry. A partly created file
// is removed again. False when the file could not be created whole.
bool create_zero_file(const std::filesystem::path& path, size_t bytes);

}  // namespace kvr
