// SPDX-License-Identifier: MIT

// "xzload.dat": the string weight, the hook load of the last off-bottom
// reading (kN), kept across restarts so that weight on bit is right from
// the first drilling after a start. One little-endian float, no header;
// replaced whole (side file, flush, rename) when a new reading ends.
#pragma once

#include <filesystem>
#include <optional>

namespace kvr {

inline constexpr const char* kOffBottomLoadFileName = "xzload.dat";

class OffBottomLoadFile {
 public:
  explicit OffBottomLoadFile(std::filesystem::path dir) : path_(std::move(dir) / kOffBottomLoadFileName) {}

  // The stored load; nullopt when there is none (a missing or short file,
  // or a value that is not a finite number).
  std::optional<float> load();
  // Stores the load when it differs from what the file holds. A refused
  // write is tried again with the next reading. True when the file holds
  // `kN` afterwards.
  bool store(float kN);

 private:
  std::filesystem::path path_;
  std::optional<float> stored_;
};

}  // namespace kvr
