// Small binary files written so that a power cut never leaves them torn,
// and read so that a short or long file never causes harm.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace kvr {

// Up to max_bytes from the start of the file; nullopt when it cannot be
// opened. A shorter file gives fewer bytes.
std::optional<std::vector<uint8_t>> read_file_prefix(const std::filesystem::path& file, size_t max_bytes);

// Lays the bytes a file holds over the leading bytes of a memory image:
// what the file does not cover keeps its value.
void overlay_prefix(std::vector<uint8_t>& image, const std::vector<uint8_t>& file_bytes);

// Replaces the file's whole contents: written to a side file, flushed, and
// renamed over the old one, so the next start sees either the old contents
// or the new. False when any step failed (the old file then stays).
bool replace_file_durably(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);

// pwrite of all the bytes, across partial writes and interruptions.
bool pwrite_all(int fd, const uint8_t* data, size_t len, off_t offset);

// Flushes the directory entry of a file that was created or renamed.
bool sync_parent_directory(const std::filesystem::path& file);

}  // namespace kvr
