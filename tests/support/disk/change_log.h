// SPDX-License-Identifier: MIT

// The log of file changes a run of kvr writes with the script's
// `cut log FILE`, read back, and what follows from it: which changes took
// effect before the power went, which were made durable, and the bytes a
// file held after each of its writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kvr::test {

struct LoggedChange {
  uint64_t n = 0;
  std::string op;              // write sync fsync dirsync create truncate chmod rename remove
  std::filesystem::path path;  // for a rename: where from
  std::filesystem::path to;    // for a rename
  uint64_t offset = 0, length = 0;
  std::optional<std::vector<uint8_t>> bytes;  // a write's bytes when they were logged
  std::optional<uint32_t> crc;                // else their crc32
};

struct ChangeLog {
  std::vector<LoggedChange> changes;
  std::optional<uint64_t> cut;  // the change the power went at

  // A change the disk saw before the cut: every one before it, and the
  // write it came at (whose bytes went out).
  bool happened(const LoggedChange& c) const { return !cut || c.n < *cut || (c.n == *cut && c.op == "write"); }
  // A flush or rename that completed before the cut.
  bool completed(const LoggedChange& c) const { return !cut || c.n < *cut; }
  const LoggedChange* at(uint64_t n) const;
};

ChangeLog read_change_log(const std::filesystem::path& file);

// The bytes of `file` after every write to it the log holds up to the cut,
// starting from `start` (the file before the run): element 0 is `start`,
// element k the file after the k-th write (writes that were not logged
// with their bytes are skipped, an emptying gives the empty file). With
// each image the number of the change that made it.
struct FileImage {
  uint64_t n = 0;
  std::vector<uint8_t> bytes;
};
std::vector<FileImage> images_of(const ChangeLog& log, const std::filesystem::path& file,
                                 const std::vector<uint8_t>& start);

}  // namespace kvr::test
