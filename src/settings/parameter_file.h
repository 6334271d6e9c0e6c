// "system.dat": the parameters XXX[24] followed by the range table
// AD[8][3], 192 bytes of little-endian floats, no header.
#pragma once

#include <filesystem>

#include "shared/state.h"

namespace kvr {

// Overwrites XXX and AD from the file. A missing file changes nothing; a
// short one overwrites only the leading values it holds; a longer one is
// read to 192 bytes.
void load_parameters(State& st, const std::filesystem::path& dir);
// Writes the whole file from XXX and AD. False when it could not be written.
bool save_parameters(const State& st, const std::filesystem::path& dir);
// XXX9 ← low 16 bits of trunc(XXX[9] × 10), or 10 when that is 0.
void update_XXX9(State& st);

}  // namespace kvr
