// SPDX-License-Identifier: MIT

// What the file access (linux_files.cpp) tells the fault layer
// (linux_file_faults.cpp) and asks of it. The disk faults are looked up by
// file name; the durability hooks run only while tracking is on, around
// the system call each one names: the "before" hooks count the change and
// may cut the power there, so that it never takes effect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace kvr::file_faults {

extern bool g_tracking;

// The extended attribute that holds a program file's capabilities.
inline constexpr const char* kCapabilityAttribute = "security.capability";
inline bool tracking() { return g_tracking; }

// The errno a fault gives the call on a file of this name; 0 for none.
int open_refusal(const std::string& name, bool writing);
int sync_refusal(const std::string& name);
// For a write: *room, the offset a write may not reach, is lowered to what
// a full disk leaves the file behind fd (its present size).
int write_refusal(const std::string& name, int fd, uint64_t* room);
int entry_refusal(const std::filesystem::path& path);  // rename, remove

// Before open(2) with these flags: counts a creation or an emptying.
void before_open(const std::filesystem::path& path, int flags);
// After it succeeded: a file that did not exist before was created.
void after_open(const std::filesystem::path& path, int fd, int flags);
// Before a write of len bytes at offset (UINT64_MAX: at the end; the
// offset that is is returned) and after it, with what went out.
uint64_t before_write(int fd, uint64_t offset, size_t len);
void after_write(int fd, uint64_t offset, const uint8_t* data, size_t len);
void before_sync(int fd, bool all);
void after_sync(int fd, bool all);
// Before a change of a file's mode, owner or an extended attribute: what
// a cut takes back unless an fsync made it durable.
void before_chmod(int fd, uint32_t permissions);
void before_chown(int fd, uint32_t owner, uint32_t group);
void before_set_attribute(int fd, const char* name);
void before_dir_sync(const std::filesystem::path& dir);
void after_dir_sync(const std::filesystem::path& dir);
void before_rename(const std::filesystem::path& from, const std::filesystem::path& to);
void after_rename(bool ok);
void before_remove(const std::filesystem::path& path);
void after_remove(bool ok);

}  // namespace kvr::file_faults
