// SPDX-License-Identifier: MIT

// The file system beneath File and Directory: every call of theirs that
// changes what a disk holds — an open (which may create or empty a file), a
// write, a flush, a file's mode, owner or attribute, a rename, a removal,
// the flush of a directory — is handed to the one installed FileSystem.
// The real backend (linux_files.cpp) is installed from the start. The
// fault layer (file_faults.h) is a wrapper around it, as a fault-injecting
// environment wraps the real one: put in its place only when disk faults
// or power cuts are asked for, it forwards every call and acts around it.
// Reads and the facts of an open file go to the file itself: no fault
// acts on them.
//
// File and Directory refuse what they refuse themselves (a file or
// directory that is not open, the emulated medium) before they hand a call
// on, so the file system sees open files and directories only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "platform/files.h"

namespace kvr {

// The extended attribute that holds a program file's capabilities.
inline constexpr const char* kCapabilityAttribute = "security.capability";

// Whether a file opened this way may be written.
inline bool opens_for_writing(File::Open how) { return how != File::Open::kRead && how != File::Open::kReadRegular; }

class FileSystem {
 public:
  // File::open; Directory::open, the file by its bare name in `dir`.
  virtual File open(const std::filesystem::path& path, File::Open how) = 0;
  virtual File open_in(const Directory& dir, const std::string& name, File::Open how, uint32_t permissions) = 0;
  // Writes all len bytes at offset; `written` says how many went out, and
  // the file's error why not all did.
  virtual bool write_at(File& file, uint64_t offset, const uint8_t* data, size_t len, size_t& written) = 0;
  // File::append: how many bytes went out at the end of the file.
  virtual size_t append(File& file, const uint8_t* data, size_t len) = 0;
  virtual bool sync_data(File& file) = 0;  // fdatasync
  virtual bool sync_all(File& file) = 0;   // fsync
  // The file's mode (the rwx and set-id bits), its owner and group, one of
  // its extended attributes.
  virtual bool set_mode(File& file, uint32_t mode) = 0;
  virtual bool set_owner(File& file, uint32_t owner, uint32_t group) = 0;
  virtual bool set_attribute(File& file, const char* name, std::span<const uint8_t> value) = 0;
  // Directory::rename, Directory::remove (a missing name counts as
  // removed), Directory::sync.
  virtual bool rename(Directory& dir, const std::string& from, const std::string& to) = 0;
  virtual bool remove(Directory& dir, const std::string& name) = 0;
  virtual bool sync(Directory& dir) = 0;
  // sync_parent_directory and remove_file, by path.
  virtual bool sync_directory(const std::filesystem::path& dir) = 0;
  virtual bool remove_file(const std::filesystem::path& file) = 0;

 protected:
  // Installed for the program's lifetime, never deleted through this
  // interface.
  ~FileSystem() = default;

  // What a backend and a wrapper need of files and directories beside
  // their public calls.
  static File opened(int descriptor, std::string name) { return File(descriptor, std::move(name)); }
  static File refused(std::string name, int error, const char* kind = nullptr) {
    return File::refused(std::move(name), error, kind);
  }
  static int descriptor(const File& file) { return file.fd_; }
  static int descriptor(const Directory& dir) { return dir.fd_; }
  static const std::string& name_of(const File& file) { return file.name_; }
  static uint64_t size_limit(const File& file) { return file.size_limit_; }
  static void set_error(File& file, int error) { file.error_ = error; }
  static void set_error(Directory& dir, int error) { dir.error_ = error; }
};

// The installed file system: the real backend unless a wrapper was put in
// its place.
FileSystem& file_system();
// From now on every file call goes through `wrapper`, which forwards to
// the file system installed before it.
void install_file_system(FileSystem& wrapper);

}  // namespace kvr
