// SPDX-License-Identifier: MIT

#include "platform/font_search.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace kvr {
namespace {

// The file was named in upper case on the instrument's DOS disks and is
// looked up in lower case by the program; on a case-sensitive file system
// both spellings are tried.
const char* const kNames[] = {"HZK16J", "hzk16j"};

void add_from_dir(const std::filesystem::path& dir, std::vector<std::filesystem::path>& found) {
  for (const char* n : kNames) {
    std::error_code ec;
    auto p = dir / n;
    if (std::filesystem::is_regular_file(p, ec)) found.push_back(p);
  }
}

std::filesystem::path executable_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

}  // namespace

std::vector<std::filesystem::path> find_font_files() {
  std::vector<std::filesystem::path> dirs = {"."};
  if (const char* path = std::getenv("PATH")) {
    std::string p = path;
    size_t start = 0;
    while (start <= p.size()) {
      size_t colon = p.find(':', start);
      std::string d = p.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
      if (!d.empty()) dirs.emplace_back(d);
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
  }
  auto exe_dir = executable_dir();
  if (!exe_dir.empty()) {
    dirs.push_back(exe_dir / "data");
    dirs.push_back(exe_dir / ".." / "share" / "kvr");
  }
  dirs.emplace_back(KVR_INSTALL_DATA_DIR);
  std::vector<std::filesystem::path> found;
  for (const auto& d : dirs) add_from_dir(d, found);
  return found;
}

}  // namespace kvr
