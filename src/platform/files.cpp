// SPDX-License-Identifier: MIT

// What File and Directory hand to the installed file system, after their
// own refusals, and the small-file calls built on them. The system calls
// themselves are the real backend's (linux_files.cpp).
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/file_system.h"

namespace kvr {

// Puts the refusals of File and Directory in front of the installed file system and builds
// whole-file replacement on top of them. Calls on an open file or directory check the descriptor
// first, and writing opens, renames and removals in a directory also check the emulated write
// protection, before file_system() is asked. Replacement must keep its order: side file written,
// flushed and closed, then renamed over the target, then the directory flushed. Renaming earlier
// could leave a name pointing at data that is not yet on the disk.
File File::open(const std::filesystem::path& path, Open how) { return file_system().open(path, how); }

bool File::write_at(uint64_t offset, const uint8_t* data, size_t len) {
  // Returns without touching error_, so the reason of a failed open can still be read afterwards.
  if (fd_ < 0) return false;
  size_t written = 0;
  return file_system().write_at(*this, offset, data, len, written);
}

size_t File::append(const uint8_t* data, size_t len) {
  if (fd_ < 0) return 0;
  return file_system().append(*this, data, len);
}

bool File::sync_data() { return fd_ >= 0 && file_system().sync_data(*this); }

bool File::sync_all() { return fd_ >= 0 && file_system().sync_all(*this); }

bool File::set_permissions(uint32_t permissions) {
  // The mask drops the set-id bits, which set_mode itself would accept: 04755 goes out as 0755.
  return fd_ >= 0 && file_system().set_mode(*this, permissions & 0777);
}

std::string side_file_name(std::string_view name) { return std::string(name) + ".new"; }

void Directory::emulate_medium(bool write_protected, std::optional<uint64_t> capacity_bytes) {
  write_protected_ = write_protected;
  capacity_bytes_ = capacity_bytes;
}

File Directory::open(std::string_view name, File::Open how, uint32_t permissions) {
  std::string file_name(name);
  // The directory's own failure is passed on to the file, so a caller sees why the directory did
  // not open; EBADF stands in when no reason was recorded.
  if (fd_ < 0) return File::refused(std::move(file_name), error_ ? error_ : EBADF);
  const bool writing = opens_for_writing(how);
  if (writing && write_protected_) return File::refused(std::move(file_name), EROFS);
  File file = file_system().open_in(*this, file_name, how, permissions);
  // The limit is fixed once, at the open. With a capacity of 1000 bytes and 700 in other files the
  // file may reach 300; with 1200 in others the subtraction would wrap, so the limit becomes 0.
  // For a side file, the old file it will replace counts among the others.
  if (writing && capacity_bytes_ && file.is_open()) {
    const uint64_t used = used_by_others(file_name);
    file.limit_size(used < *capacity_bytes_ ? *capacity_bytes_ - used : 0);
  }
  return file;
}

File Directory::create_side_file(std::string_view name, uint32_t permissions) {
  const std::string side = side_file_name(name);
  // kCreateNew fails on an existing name, so a leftover has to go first. The kind passed for
  // EISDIR or EPERM is what makes not_regular() true for the returned file.
  if (!remove(side)) {
    const int why = error_;
    return File::refused(side, why, why == EISDIR || why == EPERM ? "a directory" : nullptr);
  }
  return open(side, File::Open::kCreateNew, permissions);
}

bool Directory::install_side_file(std::string_view name) { return rename(side_file_name(name), name); }

bool Directory::remove_side_file(std::string_view name) { return remove(side_file_name(name)); }

// True means refused, with the reason in error_. A reason already held by a directory that is not
// open is kept rather than overwritten with EBADF.
bool Directory::refused_entry_change() {
  if (fd_ < 0) {
    if (!error_) error_ = EBADF;
    return true;
  }
  if (write_protected_) {
    error_ = EROFS;
    return true;
  }
  return false;
}

bool Directory::rename(std::string_view from, std::string_view to) {
  return !refused_entry_change() && file_system().rename(*this, std::string(from), std::string(to));
}

bool Directory::remove(std::string_view name) {
  return !refused_entry_change() && file_system().remove(*this, std::string(name));
}

bool Directory::sync() { return fd_ >= 0 && file_system().sync(*this); }

// Sums the regular files directly in the directory, without descending. An entry whose size cannot
// be read adds nothing, and an iteration error ends the sum with what was counted so far.
uint64_t Directory::used_by_others(std::string_view name) const {
  uint64_t used = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename() == name) continue;
    std::error_code size_ec;
    if (it->is_regular_file(size_ec)) {
      const uintmax_t bytes = it->file_size(size_ec);
      if (!size_ec) used += bytes;
    }
  }
  return used;
}

bool sync_parent_directory(const std::filesystem::path& file) {
  std::filesystem::path dir = file.parent_path();
  // A bare name such as "a.dat" has an empty parent path, which stands for the working directory.
  if (dir.empty()) dir = ".";
  return file_system().sync_directory(dir);
}

void report_unusable_file(const std::filesystem::path& file, const std::string& problem, const std::string& outcome) {
  std::fprintf(stderr, "kvr: %s: %s; %s\n", file.c_str(), problem.c_str(), outcome.c_str());
  std::fflush(stderr);
}

std::optional<std::vector<uint8_t>> read_file_prefix(const std::filesystem::path& file, size_t max_bytes) {
  File f = File::open(file, File::Open::kReadRegular);
  if (!f.is_open()) {
    if (!f.missing()) report_unusable_file(file, f.error_text(), "taken as missing");
    return std::nullopt;
  }
  std::vector<uint8_t> bytes(max_bytes);
  // The buffer is allocated at max_bytes and cut to what was read: a 100-byte file read with a
  // maximum of 512 gives 100 bytes. A read error also just shortens the result.
  bytes.resize(f.read_at(0, bytes.data(), max_bytes));
  return bytes;
}

void overlay_prefix(std::vector<uint8_t>& image, const std::vector<uint8_t>& file_bytes) {
  // The smaller size bounds the copy, so file bytes beyond the image are ignored and the image
  // never grows.
  std::copy_n(file_bytes.begin(), std::min(image.size(), file_bytes.size()), image.begin());
}

bool replace_files_durably(std::span<const NewContents> files) {
  std::vector<Directory> dirs;
  for (const NewContents& f : files) {
    const std::filesystem::path dir = f.file.parent_path();
    // One directory per file, at the same index, even when two files share a parent. One that
    // fails to open keeps its slot, and create_side_file then returns a refused file.
    dirs.push_back(Directory::open(dir.empty() ? "." : dir));
  }
  const auto name_of = [&](size_t i) { return files[i].file.filename().string(); };
  const auto remove_side_files = [&] {
    // Covers the whole list, including side files not yet made or already renamed, since a missing
    // name counts as removed.
    for (size_t i = 0; i < files.size(); ++i) dirs[i].remove_side_file(name_of(i));
  };
  for (size_t i = 0; i < files.size(); ++i) {
    const NewContents& f = files[i];
    File side = dirs[i].create_side_file(name_of(i), f.permissions.value_or(0644));
    bool ok = side.is_open();
    // The mode asked for exactly, whatever the umask took from it at the
    // creation.
    if (ok && f.permissions) ok = side.set_permissions(*f.permissions);
    // Permissions are made durable only by a full flush (fsync): a program
    // installed this way must not come back from a power cut unable to run.
    ok = ok && side.write_at(0, f.bytes.data(), f.bytes.size()) && (f.permissions ? side.sync_all() : side.sync_data());
    // close() stands first so that it runs even after a failure; its own error also counts as a
    // failed write.
    ok = side.close() && ok;
    if (!ok) {
      remove_side_files();
      return false;
    }
  }
  for (size_t i = 0; i < files.size(); ++i) {
    if (!dirs[i].install_side_file(name_of(i))) {
      remove_side_files();
      return false;
    }
  }
  // The renames are what the next start sees; flushing the directories makes
  // them survive a power cut too, but the files are written either way.
  for (Directory& dir : dirs) dir.sync();
  return true;
}

void remove_side_file(const std::filesystem::path& file) {
  const std::filesystem::path dir = file.parent_path();
  Directory::open(dir.empty() ? "." : dir).remove_side_file(file.filename().string());
}

bool replace_file_durably(const std::filesystem::path& file, std::span<const uint8_t> bytes,
                          std::optional<uint32_t> permissions) {
  const NewContents one{file, bytes, permissions};
  return replace_files_durably(std::span<const NewContents>(&one, 1));
}

bool remove_file(const std::filesystem::path& file) { return file_system().remove_file(file); }

}  // namespace kvr
