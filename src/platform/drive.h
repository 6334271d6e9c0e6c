// A drive letter of the instrument's machine, seen as a directory: drive
// a: is the removable medium, which on a rig PC is the directory a floppy
// or USB stick is mounted on. What a missing, write-protected, full or
// damaged medium does is what the file calls on that directory report.
//
// For tests and demos the medium can also be emulated over the directory:
// taken out, write-protected, or given a capacity. Out, every call fails
// as on a drive without a medium; write-protected, opens for writing fail
// as on a read-only medium; with a capacity, a file written on the medium
// cannot grow beyond the room the other files leave. In (the default, and
// always on a rig PC) the directory is used as it is.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/files.h"

namespace kvr {

class Drive {
 public:
  enum class Medium { kIn, kOut, kProtected };

  explicit Drive(std::filesystem::path root) : root_(std::move(root)) {}

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path path_of(std::string_view name) const { return root_ / name; }

  // The emulated medium; capacity_bytes applies while it is in.
  void set_medium(Medium medium, std::optional<uint64_t> capacity_bytes = std::nullopt);
  Medium medium() const { return medium_; }

  // The drive's directory itself, opened for reading: open when a medium is
  // there. Its sync_all flushes the directory entries of files made on it.
  File open_directory() const;
  // One of the drive's files by its bare name.
  File open(std::string_view name, File::Open how) const;
  // Removes one of the drive's files; false when it could not be removed.
  bool remove(std::string_view name) const;

 private:
  // Bytes the files other than `name` take on the medium.
  uint64_t used_by_others(std::string_view name) const;

  std::filesystem::path root_;
  Medium medium_ = Medium::kIn;
  std::optional<uint64_t> capacity_bytes_;
};

}  // namespace kvr
