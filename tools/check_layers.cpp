// SPDX-License-Identifier: MIT

// The layering check: reads the floors of the house from the tables in
// docs/ARCHITECTURE.md and every source's #include lines, and fails with
// one line per offence when
//   - an include runs up the order, or across to another folder of the
//     same floor;
//   - a source lies in a folder the floors do not name, or an include
//     names no file of the tree;
//   - a system header is included outside the files allowed to use it
//     (SDL only by the SDL backend, operating-system headers only by the
//     Linux backends);
//   - includes run in a circle between files.
//
//   check_layers SOURCE_DIR [GENERATED_DIR …]
//
// Includes found in a GENERATED_DIR (files the build writes) are taken as
// part of the file that includes them.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Floor {
  int level = 0;
  std::string folder;  // "src/history/", relative to the source directory
};

struct HeaderRule {
  std::vector<std::string> headers;  // "SDL.h", "sys/*"
  std::vector<std::string> allowed;  // "src/platform/sdl_*"
};

// A glob with '*' only; '*' matches any run of characters, '/' included.
bool matches(const std::string& glob, const std::string& text) {
  std::function<bool(size_t, size_t)> at = [&](size_t g, size_t t) -> bool {
    if (g == glob.size()) return t == text.size();
    if (glob[g] == '*') {
      for (size_t k = t; k <= text.size(); ++k)
        if (at(g + 1, k)) return true;
      return false;
    }
    return t < text.size() && glob[g] == text[t] && at(g + 1, t + 1);
  };
  return at(0, 0);
}

std::vector<std::string> cells_of(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  for (size_t i = 1; i < line.size(); ++i) {
    if (line[i] == '|') {
      cells.push_back(cell);
      cell.clear();
    } else {
      cell += line[i];
    }
  }
  return cells;
}

// The `quoted` words of a table cell.
std::vector<std::string> code_words(const std::string& cell) {
  std::vector<std::string> words;
  static const std::regex code("`([^`]+)`");
  for (std::sregex_iterator it(cell.begin(), cell.end(), code), end; it != end; ++it) words.push_back((*it)[1]);
  return words;
}

// The rows of the table that follows the heading `title`.
std::vector<std::vector<std::string>> table_after(const std::vector<std::string>& lines, const std::string& title) {
  std::vector<std::vector<std::string>> rows;
  bool in_section = false;
  bool header_seen = false;
  for (const auto& line : lines) {
    if (line.rfind("#", 0) == 0) {
      if (in_section && header_seen) break;
      in_section = line == title;
      continue;
    }
    if (!in_section || line.rfind("|", 0) != 0) {
      if (in_section && header_seen && line.empty() && !rows.empty()) break;
      continue;
    }
    if (!header_seen) {
      header_seen = true;  // the column names
      continue;
    }
    if (line.find("---") != std::string::npos && line.find_first_not_of("|-: ") == std::string::npos) continue;
    rows.push_back(cells_of(line));
  }
  return rows;
}

class Check {
 public:
  Check(fs::path root, std::vector<fs::path> generated) : root_(std::move(root)), generated_(std::move(generated)) {}

  bool read_rules() {
    std::ifstream doc(root_ / "docs" / "ARCHITECTURE.md");
    if (!doc) {
      std::cerr << "check_layers: cannot read docs/ARCHITECTURE.md under " << root_ << "\n";
      return false;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(doc, line);) lines.push_back(line);

    for (const auto& row : table_after(lines, "## Floors")) {
      if (row.size() < 2) continue;
      const auto folders = code_words(row[1]);
      if (folders.size() != 1) {
        std::cerr << "check_layers: a floor row must name one folder: |" << row[1] << "|\n";
        return false;
      }
      floors_.push_back({std::stoi(row[0]), folders[0]});
    }
    for (const auto& row : table_after(lines, "## Headers kept to the platform")) {
      if (row.size() < 2) continue;
      rules_.push_back({code_words(row[0]), code_words(row[1])});
    }
    if (floors_.empty() || rules_.empty()) {
      std::cerr << "check_layers: docs/ARCHITECTURE.md has no \"## Floors\" or no \"## Headers kept to the platform\" "
                   "table\n";
      return false;
    }
    return true;
  }

  // Every source under the floors' folders, and every source under the
  // top-level folders that holds none of them (so that a new folder
  // cannot slip past the check).
  void read_sources() {
    std::set<std::string> tops;
    for (const auto& f : floors_) tops.insert(f.folder.substr(0, f.folder.find('/')));
    for (const auto& top : tops) {
      if (!fs::is_directory(root_ / top)) continue;
      for (const auto& entry : fs::recursive_directory_iterator(root_ / top)) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".inc")) continue;
        sources_.push_back(fs::relative(entry.path(), root_).generic_string());
      }
    }
    std::sort(sources_.begin(), sources_.end());
  }

  void run() {
    for (const auto& file : sources_) check_file(file);
    find_circles();
  }

  int offences() const { return offences_; }

 private:
  const Floor* floor_of(const std::string& file) const {
    const Floor* best = nullptr;
    for (const auto& f : floors_)
      if (file.rfind(f.folder, 0) == 0 && (!best || f.folder.size() > best->folder.size())) best = &f;
    return best;
  }

  void offence(const std::string& text) {
    std::cout << text << "\n";
    ++offences_;
  }

  static std::string describe(const Floor& f) { return f.folder + " (floor " + std::to_string(f.level) + ")"; }

  // The file of the tree an include names: beside the includer, then under
  // the include roots. Empty for a generated file; nullopt for none.
  std::optional<std::string> resolve(const std::string& includer, const std::string& name) const {
    std::vector<fs::path> candidates = {fs::path(includer).parent_path() / name, fs::path("src") / name};
    const std::string top = includer.substr(0, includer.find('/'));
    if (top != "src") candidates.push_back(fs::path(top) / name);
    for (const auto& c : candidates) {
      const fs::path normal = c.lexically_normal();
      if (fs::is_regular_file(root_ / normal)) return normal.generic_string();
    }
    for (const auto& g : generated_)
      if (fs::is_regular_file(g / name)) return std::string();
    return std::nullopt;
  }

  void check_system_header(const std::string& file, const std::string& where, const std::string& header) {
    for (const auto& rule : rules_) {
      const bool ruled = std::any_of(rule.headers.begin(), rule.headers.end(),
                                     [&](const std::string& h) { return matches(h, header); });
      if (!ruled) continue;
      const bool allowed =
          std::any_of(rule.allowed.begin(), rule.allowed.end(), [&](const std::string& a) { return matches(a, file); });
      if (!allowed) {
        std::string owners;
        for (const auto& a : rule.allowed) owners += (owners.empty() ? "" : ", ") + a;
        offence(where + ": includes <" + header + ">, which only " + owners + " may include");
      }
    }
  }

  void check_file(const std::string& file) {
    const Floor* from = floor_of(file);
    if (!from) {
      offence(file + ": lies in no folder of the floors table");
      return;
    }
    std::ifstream in(root_ / file);
    static const std::regex include_line(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");
    int line_no = 0;
    for (std::string line; std::getline(in, line);) {
      ++line_no;
      std::smatch m;
      if (!std::regex_search(line, m, include_line)) continue;
      const std::string name = m[2];
      const std::string where = file + ":" + std::to_string(line_no);
      if (m[1] == "<") {
        if (file.rfind("src/", 0) == 0) check_system_header(file, where, name);
        continue;
      }
      const auto target = resolve(file, name);
      if (!target) {
        offence(where + ": includes \"" + name + "\", which names no file of the tree");
        continue;
      }
      if (target->empty()) continue;  // generated by the build for this file
      edges_[file].insert(*target);
      const Floor* to = floor_of(*target);
      if (!to || to->folder == from->folder) continue;
      if (to->level > from->level) {
        offence(where + ": includes \"" + name + "\": " + describe(*from) + " may not reach up to " + describe(*to));
      } else if (to->level == from->level) {
        offence(where + ": includes \"" + name + "\": " + describe(*from) + " may not reach across to " +
                describe(*to) + " beside it");
      }
    }
  }

  void find_circles() {
    enum class Mark { kNone, kOnPath, kDone };
    std::map<std::string, Mark> mark;
    std::vector<std::string> path;
    std::function<void(const std::string&)> visit = [&](const std::string& file) {
      mark[file] = Mark::kOnPath;
      path.push_back(file);
      for (const auto& next : edges_[file]) {
        if (mark[next] == Mark::kOnPath) {
          std::string circle;
          for (auto it = std::find(path.begin(), path.end(), next); it != path.end(); ++it) circle += *it + " -> ";
          offence("circle: " + circle + next);
        } else if (mark[next] == Mark::kNone) {
          visit(next);
        }
      }
      path.pop_back();
      mark[file] = Mark::kDone;
    };
    for (const auto& file : sources_)
      if (mark[file] == Mark::kNone) visit(file);
  }

  fs::path root_;
  std::vector<fs::path> generated_;
  std::vector<Floor> floors_;
  std::vector<HeaderRule> rules_;
  std::vector<std::string> sources_;
  std::map<std::string, std::set<std::string>> edges_;
  int offences_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: check_layers SOURCE_DIR [GENERATED_DIR ...]\n";
    return 2;
  }
  std::vector<fs::path> generated(argv + 2, argv + argc);
  Check check(argv[1], generated);
  if (!check.read_rules()) return 2;
  check.read_sources();
  check.run();
  if (check.offences() > 0) {
    std::cout << check.offences() << " offence(s) against the floors in docs/ARCHITECTURE.md\n";
    return 1;
  }
  return 0;
}
