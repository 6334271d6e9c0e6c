#include "platform/drive.h"

namespace kvr {

void Drive::set_medium(Medium medium, std::optional<uint64_t> capacity_bytes) {
  medium_ = medium;
  capacity_bytes_ = capacity_bytes;
}

File Drive::open_directory() const {
  if (medium_ == Medium::kOut) return File::no_medium();
  return File::open(root_, File::Open::kRead);
}

File Drive::open(std::string_view name, File::Open how) const {
  if (medium_ == Medium::kOut) return File::no_medium();
  const bool writing = how != File::Open::kRead && how != File::Open::kReadRegular;
  if (writing && medium_ == Medium::kProtected) return File::write_protected();
  File file = File::open(path_of(name), how);
  if (writing && capacity_bytes_ && file.is_open()) {
    const uint64_t used = used_by_others(name);
    file.limit_size(used < *capacity_bytes_ ? *capacity_bytes_ - used : 0);
  }
  return file;
}

bool Drive::remove(std::string_view name) const {
  if (medium_ != Medium::kIn) return false;
  return remove_file(path_of(name));
}

uint64_t Drive::used_by_others(std::string_view name) const {
  uint64_t used = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename() == name) continue;
    std::error_code size_ec;
    if (it->is_regular_file(size_ec)) {
      const uintmax_t bytes = it->file_size(size_ec);
      if (!size_ec) used += bytes;
    }
  }
  return used;
}

}  // namespace kvr
