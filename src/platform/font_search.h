// Where the 16×16 font file is found: the working directory, then every
// directory of the search path (PATH), then the program's own data
// directories (beside the executable in a build tree, ../share/kvr when
// installed).
#pragma once

#include <filesystem>
#include <optional>

namespace kvr {

std::optional<std::filesystem::path> find_font_file();

}  // namespace kvr
