// SPDX-License-Identifier: MIT

// Whether a file is a program this machine can run: an ELF executable (or
// position-independent executable) of the same class, byte order and
// machine as the program running now, whose program headers and loadable
// segments lie inside the file (a copy cut off on its way to the medium is
// no program). The software upgrade refuses anything else before it
// changes anything, so that a wrong file on the medium cannot leave the rig
// PC without a working instrument.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kvr {

// Enough of a file's start for the check: the header and, in any program
// laid out the usual way, the program headers after it.
inline constexpr size_t kProgramHeadBytes = 64 * 1024;

// head: the file's first bytes (a program whose program headers lie beyond
// them is refused); file_bytes: its whole size; own_head: the first bytes
// of the running program's file.
bool runs_on_this_machine(std::span<const uint8_t> head, uint64_t file_bytes, std::span<const uint8_t> own_head);

}  // namespace kvr
