// SPDX-License-Identifier: MIT

// "JCBM.dat": the drawworks calibration table JCBM[36], 144 bytes, entry k
// a little-endian 32-bit two's-complement integer at byte 4·k. No header.
#pragma once

#include <filesystem>

#include "shared/state.h"

namespace kvr {

// Overwrites JCBM from "JCBM.dat" in `dir`. A missing or unreadable file
// changes nothing; a short one overwrites the leading bytes of the table in
// order (a trailing partial entry only in the bytes present), the rest
// keeps its values; bytes beyond 144 are ignored.
void load_JCBM(State& st, const std::filesystem::path& dir);

// Writes the whole table to "JCBM.dat" in `dir`. The new contents go to a
// temporary file that is flushed and then renamed over the old one, so a
// power cut leaves either the old table or the new one, never a torn file.
// False when it could not be written (the caller shows no message).
bool save_JCBM(const State& st, const std::filesystem::path& dir);

}  // namespace kvr
