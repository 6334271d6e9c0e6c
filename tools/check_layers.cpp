// SPDX-License-Identifier: MIT

// The layering check: reads the floors of the house from the tables in
// docs/ARCHITECTURE.md and every source's #include lines, and fails with
// one line per offence when
//   - an include runs up the order, or across to another folder of the
//     same floor;
//   - a source lies in a folder the floors do not name, or an include
//     names no file of the tree;
//   - a source is named nowhere in its floor's row (the tests' floor
//     aside, which the test folders' rules cover);
//   - a system header is included outside the files allowed to use it
//     (SDL only by the SDL backend, operating-system headers only by the
//     Linux backends);
//   - includes run in a circle between files;
//   - a test lies outside the mirror of src/: in a folder of tests/ named
//     after no folder of src/ and no suite of the test folders' table, or,
//     named UNIT_test.cpp after a file of src/, anywhere but in the mirror
//     of that file's folder; or a test folder holds something other than
//     tests, or tests/support/ holds a test;
//   - a source or a script lacks its licence line.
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
  std::string folder;               // "src/history/", relative to the source directory
  std::vector<std::string> listed;  // the `quoted` words of its row: its files, by name or with extension
};

const std::string kTests = "tests/";
const std::string kSupport = "tests/support/";
const std::string kLicence = "SPDX-License-Identifier: MIT";

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// "src/platform/clock.h" -> "src/platform/clock"
std::string unit_of(const std::string& file) {
  return (fs::path(file).parent_path() / fs::path(file).stem()).generic_string();
}

// "src/platform/clock.h" -> "src/platform/"
std::string folder_of(const std::string& file) { return fs::path(file).parent_path().generic_string() + "/"; }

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
      floors_.push_back(
          {std::stoi(row[0]), folders[0], row.size() > 2 ? code_words(row[2]) : std::vector<std::string>{}});
    }
    for (const auto& row : table_after(lines, "## Headers kept to the platform")) {
      if (row.size() < 2) continue;
      rules_.push_back({code_words(row[0]), code_words(row[1])});
    }
    for (const auto& row : table_after(lines, "## Test folders")) {
      if (row.empty()) continue;
      for (const auto& folder : code_words(row[0]))
        if (folder.rfind(kTests, 0) == 0) suites_.insert(folder);
    }
    if (floors_.empty() || rules_.empty() || suites_.empty()) {
      std::cerr << "check_layers: docs/ARCHITECTURE.md has no \"## Floors\", no \"## Headers kept to the platform\" "
                   "or no \"## Test folders\" table\n";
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
    for (const auto& file : sources_)
      if (file.rfind("src/", 0) == 0) src_units_[fs::path(file).stem().string()].insert(folder_of(file));
    for (const auto& folder : {"scripts", ".ci"}) {
      if (!fs::is_directory(root_ / folder)) continue;
      for (const auto& entry : fs::recursive_directory_iterator(root_ / folder))
        if (entry.is_regular_file()) scripts_.push_back(fs::relative(entry.path(), root_).generic_string());
    }
    std::sort(scripts_.begin(), scripts_.end());
  }

  void run() {
    for (const auto& file : sources_) check_file(file);
    find_circles();
    check_listed();
    check_tests();
    check_licences();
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

  // Every unit (a file, or a header with its source) is named in its
  // floor's row: by its name, with or without an extension, or by a
  // pattern such as `<name>_fuzz.cpp`.
  void check_listed() {
    std::map<std::string, std::vector<std::string>> units;
    for (const auto& file : sources_) {
      const Floor* floor = floor_of(file);
      if (floor && floor->folder != kTests) units[unit_of(file)].push_back(file);
    }
    for (const auto& [unit, files] : units) {
      const Floor& floor = *floor_of(files.front());
      const std::string stem = fs::path(unit).filename().string();
      const bool named = std::any_of(floor.listed.begin(), floor.listed.end(), [&](const std::string& word) {
        if (word == stem) return true;
        for (const auto& file : files) {
          const std::string name = fs::path(file).filename().string();
          if (word == name) return true;
          const size_t hole = word.find("<name>");
          if (hole != std::string::npos && matches(word.substr(0, hole) + "*" + word.substr(hole + 6), name))
            return true;
        }
        return false;
      });
      if (!named) offence(unit + ": named nowhere in the row of " + describe(floor) + " in the floors table");
    }
  }

  // tests/ mirrors src/: a folder of tests/ is named like a folder of
  // src/, or is a suite of the test folders' table, or is tests/support/.
  void check_tests() {
    std::set<std::string> src_folders;
    for (const auto& f : floors_)
      if (f.folder.rfind("src/", 0) == 0) src_folders.insert(f.folder.substr(4));
    if (src_folders.count("support/") || fs::is_directory(root_ / "src" / "support"))
      offence("src/support/: no folder of src/ may be named support, the name that marks test code in an include");
    std::set<std::string> test_folders;
    for (const auto& file : sources_) {
      if (file.rfind(kTests, 0) != 0 || file.rfind(kSupport, 0) == 0) continue;
      const std::string folder = folder_of(file);
      test_folders.insert(folder);
      const bool is_test = ends_with(file, "_test.cpp");
      if (folder == kTests) {
        offence(file + ": lies in no test folder; a test program is built from each folder of tests/");
        continue;
      }
      if (folder.find('/', kTests.size()) != folder.size() - 1) {
        offence(file + ": lies below a test folder, where no test program is built from it");
        continue;
      }
      if (!is_test) {
        offence(file + ": a test folder holds only tests (NAME_test.cpp); what tests share belongs under " + kSupport);
        continue;
      }
      if (!suites_.count(folder) && !src_folders.count(folder.substr(kTests.size())))
        offence(file + ": " + folder + " is named after no folder of src/ and is no suite of the test folders' table");
      check_mirror(file, folder);
    }
    std::set<std::string> reported;
    for (const auto& file : sources_) {
      if (file.rfind(kSupport, 0) != 0) continue;
      if (ends_with(file, "_test.cpp")) {
        offence(file + ": " + kSupport + " holds no tests");
        continue;
      }
      const std::string rest = file.substr(kSupport.size());
      if (rest.find('/') == std::string::npos) continue;
      const std::string own = kTests + rest.substr(0, rest.find('/') + 1);
      if (!test_folders.count(own) && reported.insert(own).second)
        offence(kSupport + rest.substr(0, rest.find('/') + 1) + ": the support of no test program (" + own +
                " holds no tests)");
    }
  }

  // UNIT_test.cpp, where a file of src/ is named UNIT, is that unit's test
  // and lies in the mirror of the unit's folder.
  void check_mirror(const std::string& file, const std::string& folder) {
    const std::string name = fs::path(file).filename().string();
    if (!ends_with(name, "_test.cpp")) return;
    const auto unit = src_units_.find(name.substr(0, name.size() - std::string("_test.cpp").size()));
    if (unit == src_units_.end()) return;
    std::string mirrors;
    for (const auto& src_folder : unit->second) {
      const std::string mirror = kTests + src_folder.substr(4);
      if (mirror == folder) return;
      mirrors += (mirrors.empty() ? "" : " or ") + mirror;
    }
    offence(file + ": the test of " + *unit->second.begin() + unit->first + " belongs in " + mirrors);
  }

  // The licence line: first in every source, after the #! line of a script.
  void check_licences() {
    for (const auto& file : sources_) {
      const auto ext = fs::path(file).extension();
      if (ext != ".cpp" && ext != ".h") continue;
      if (first_lines(file, 1) != std::vector<std::string>{"// " + kLicence})
        offence(file + ":1: lacks the licence line \"// " + kLicence + "\"");
    }
    for (const auto& file : scripts_) {
      const auto lines = first_lines(file, 2);
      if (lines.empty() || lines[0].rfind("#!", 0) != 0) continue;
      if (lines.size() < 2 || lines[1] != "# " + kLicence)
        offence(file + ":2: lacks the licence line \"# " + kLicence + "\" after its #! line");
    }
  }

  std::vector<std::string> first_lines(const std::string& file, size_t count) const {
    std::ifstream in(root_ / file);
    std::vector<std::string> lines;
    for (std::string line; lines.size() < count && std::getline(in, line);) lines.push_back(line);
    return lines;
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
  std::set<std::string> suites_;  // "tests/scenarios/"
  std::vector<std::string> sources_;
  std::vector<std::string> scripts_;
  std::map<std::string, std::set<std::string>> src_units_;  // "clock" -> {"src/platform/"}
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
