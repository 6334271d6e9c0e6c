// Whether a file is a program this machine can run: an ELF executable (or
// position-independent executable) of the same class, byte order and
// machine as the program running now, whose program headers lie inside
// the file. The software upgrade refuses anything else before it changes
// anything, so that a wrong file on the medium cannot leave the rig PC
// without a working instrument.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kvr {

// Enough of a file's start for the check.
inline constexpr size_t kProgramHeadBytes = 64;

// head: the file's first bytes (up to kProgramHeadBytes); file_bytes: its
// whole size; own_head: the first bytes of the running program's file.
bool runs_on_this_machine(std::span<const uint8_t> head, uint64_t file_bytes, std::span<const uint8_t> own_head);

}  // namespace kvr
