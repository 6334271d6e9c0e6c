// Small POSIX file helpers for the history files: whole-prefix reads that
// never fail loudly, creation of an all-zero file that is on stable storage
// (with its directory entry) before it is used, and full positioned writes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace kvr {

enum class OpenResult { kOpened, kMissing, kUnreadable };

// Reads the first `bytes` bytes of the file in as few reads as the system
// allows. Bytes beyond the file's end, or after a read error, stay zero.
// The result is always `bytes` long.
std::vector<uint8_t> read_prefix(const std::filesystem::path& path, size_t bytes, OpenResult* how);

// Creates `path` (only if it does not exist) holding `bytes` zero bytes,
// flushed to stable storage with its directory entry. A partly created file
// is removed again. False when the file could not be created whole.
bool create_zero_file(const std::filesystem::path& path, size_t bytes);

// Writes all of `len` bytes at `offset`; false on an error or a write that
// makes no progress.
bool pwrite_all(int fd, const uint8_t* data, size_t len, off_t offset);

// Flushes the directory that holds `file`, so that a file just created in
// it survives a power cut.
bool sync_parent_directory(const std::filesystem::path& file);

}  // namespace kvr
