// SPDX-License-Identifier: MIT

#include "platform/file_cmos.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace kvr {
namespace {

// A name that no file answers to but that cannot be created either is a
// symbolic link to nothing; the new file is not made through it.
std::string why_not_opened(const std::filesystem::path& path, const File& file) {
  std::error_code ec;
  const auto target = std::filesystem::read_symlink(path, ec);
  if (!ec && !std::filesystem::exists(path, ec))
    return "a symbolic link to " + target.string() + ", which does not exist";
  return file.error_text();
}

// The bytes hold the access password: no one but their owner reads them.
constexpr uint32_t kOwnerOnly = 0600;

}  // namespace

bool FileCmos::write_new(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  return replace_file_durably(path, bytes, kOwnerOnly);
}

std::unique_ptr<FileCmos> FileCmos::open(const std::filesystem::path& path, std::string* error) {
  remove_side_file(path);
  File file = File::open(path, File::Open::kUpdate);
  std::error_code ec;
  // A link to nowhere is not replaced by a file of our own: the CMOS bytes
  // were meant to live where it points.
  if (file.missing() && !std::filesystem::is_symlink(path, ec)) {
    // A new CMOS starts as 128 zero bytes on disk, made durable at once.
    if (!write_new(path, std::vector<uint8_t>(kSize, 0))) {
      if (error) *error = "cannot create CMOS file " + path.string();
      return nullptr;
    }
    file = File::open(path, File::Open::kUpdate);
  }
  if (!file.is_open()) {
    if (error) *error = "cannot open CMOS file " + path.string() + ": " + why_not_opened(path, file);
    return nullptr;
  }
  if (const auto facts = file.facts(); facts && (facts->permissions & 077)) {
    char mode[16];
    std::snprintf(mode, sizeof mode, "%03o", facts->permissions & 0777);
    report_unusable_file(path,
                         std::string("open to other users (mode ") + mode + ") although it holds the access password",
                         "used as it is; chmod 600 keeps it to its owner");
  }
  std::unique_ptr<FileCmos> cmos(new FileCmos(std::move(file), path));
  // Whatever the file holds is taken as it is; a short read leaves zeros.
  cmos->file_.read_at(0, cmos->image_.data(), kSize);
  return cmos;
}

uint8_t FileCmos::read(uint8_t address) { return address < kSize ? image_[address] : 0; }

void FileCmos::write(uint8_t address, uint8_t value) { write_block(address, &value, 1); }

void FileCmos::write_block(uint8_t address, const uint8_t* data, size_t n) {
  if (address >= kSize) return;
  n = std::min<size_t>(n, kSize - address);
  std::copy_n(data, n, image_.begin() + address);
  if (!file_.write_at(address, data, n) && failure_.empty()) failure_ = file_.error_text();
}

void FileCmos::sync() {
  if (!file_.sync_data() && failure_.empty()) failure_ = file_.error_text();
}

std::string FileCmos::take_failure() { return std::exchange(failure_, std::string()); }

}  // namespace kvr
