// SPDX-License-Identifier: MIT

// A drive letter of the instrument's machine, seen as a directory: drive
// a: is the removable medium, which on a rig PC is the directory a floppy
// or USB stick is mounted on. What a missing, write-protected, full or
// damaged medium does is what the file calls on that directory report.
// An operation holds the drive's directory open and reaches its files
// through it (platform/files.h, Directory): never through a symbolic link,
// and only regular files, so that nothing a prepared medium holds makes
// the instrument read or write anything outside it. A link or anything
// else that is not a regular file in a file's place counts as a damaged
// medium (File::device_error).
//
// For tests and demos the medium can also be emulated over the directory:
// taken out, write-protected, or given a capacity. Out, every call fails
// as on a drive without a medium; write-protected, opens for writing,
// renames and removals fail as on a read-only medium; with a capacity, a
// file written on the medium cannot grow beyond the room the other files
// leave. In (the default, and always on a rig PC) the directory is used as
// it is.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/files.h"

namespace kvr {

class Drive {
 public:
  enum class Medium { kIn, kOut, kProtected };

  explicit Drive(std::filesystem::path root) : root_(std::move(root)) {}

  const std::filesystem::path& root() const { return root_; }

  // The emulated medium; capacity_bytes applies while it is in.
  void set_medium(Medium medium, std::optional<uint64_t> capacity_bytes = std::nullopt);
  Medium medium() const { return medium_; }

  // The drive's directory, held open for one operation: open when a medium
  // is there, and as the emulated medium is. Its sync flushes the entries
  // of the files made on it.
  Directory open_directory() const;

 private:
  std::filesystem::path root_;
  Medium medium_ = Medium::kIn;
  std::optional<uint64_t> capacity_bytes_;
};

}  // namespace kvr
