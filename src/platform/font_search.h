// SPDX-License-Identifier: MIT

// Where the 16×16 font file is found: the working directory, then every
// directory of the search path (PATH), then the program's own data
// directories (beside the executable in a build tree, ../share/kvr when
// installed).
#pragma once

#include <filesystem>
#include <vector>

namespace kvr {

// Every font file found, in the order of the search; the first one that
// loads is the one used.
std::vector<std::filesystem::path> find_font_files();

}  // namespace kvr
