// SPDX-License-Identifier: MIT

#include "platform/drive.h"

namespace kvr {

// Stores the emulated medium, which open_directory reads afresh at every call.
void Drive::set_medium(Medium medium, std::optional<uint64_t> capacity_bytes) {
  medium_ = medium;
  capacity_bytes_ = capacity_bytes;
}

Directory Drive::open_directory() const {
  // Tested first, so a medium taken out leaves the root unopened.
  if (medium_ == Medium::kOut) return Directory::no_medium();
  Directory dir = Directory::open(root_);
  dir.emulate_medium(medium_ == Medium::kProtected, capacity_bytes_);
  return dir;
}

}  // namespace kvr
