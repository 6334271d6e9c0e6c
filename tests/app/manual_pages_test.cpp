// SPDX-License-Identifier: MIT

// The manual pages of the package (docs/man): man formats each without a
// warning, every program has its page and the package installs them all,
// each page names every option and exit status its program's --help lists,
// and the settings page and the example settings file name every key the
// program reads, so that the pages keep in step with the programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "settings/installation_settings.h"
#include "support/run_kvr.h"

namespace kvr::test {
namespace {

const std::filesystem::path kSource = KVR_SOURCE_DIR;
const std::filesystem::path kPages = kSource / "docs" / "man";

std::string file_text(const std::filesystem::path& file) {
  std::ifstream f(file);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string page_text(const std::string& page) {
  // roff writes a minus sign as \- .
  return std::regex_replace(file_text(kPages / page), std::regex(R"(\\-)"), "-");
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// The programs, as the build makes them: src/app/NAME_main.cpp is the entry
// of the program NAME, underscores spelled as dashes.
std::set<std::string> programs() {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(kSource / "src" / "app")) {
    std::string name = entry.path().filename().string();
    const std::string suffix = "_main.cpp";
    if (name.size() <= suffix.size() || !name.ends_with(suffix)) continue;
    name.resize(name.size() - suffix.size());
    std::replace(name.begin(), name.end(), '_', '-');
    names.insert(name);
  }
  return names;
}

std::set<std::string> pages() {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(kPages)) names.insert(entry.path().filename().string());
  return names;
}

std::string help_of(const std::string& program) {
  const RunResult help = run_program(KVR_PROGRAM_DIR, std::string(KVR_PROGRAM_DIR) + "/" + program, {"--help"});
  EXPECT_EQ(help.status, 0) << program << ": " << help.err;
  return help.out;
}

// The lines of a page's section `title` (".SH TITLE" up to the next ".SH").
std::vector<std::string> section(const std::string& page, const std::string& title) {
  std::vector<std::string> lines;
  bool inside = false;
  for (const std::string& line : lines_of(page)) {
    if (line.starts_with(".SH ")) {
      std::string name = line.substr(4);
      name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
      inside = name == title;
    } else if (inside) {
      lines.push_back(line);
    }
  }
  return lines;
}

// The words a section's tagged paragraphs begin with: ".TP" then ".B WORD".
std::set<std::string> tags(const std::vector<std::string>& lines) {
  std::set<std::string> words;
  for (size_t i = 0; i + 1 < lines.size(); ++i)
    if (lines[i] == ".TP" && lines[i + 1].starts_with(".B ")) words.insert(lines[i + 1].substr(3));
  return words;
}

TEST(ManualPages, ManFormatsEachWithoutAWarning) {
  ASSERT_FALSE(pages().empty());
  for (const std::string& page : pages()) {
    const RunResult r = run_program(
        kPages, "/bin/sh",
        {"-c", std::string("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z ") + page + " >/dev/null"});
    EXPECT_EQ(r.status, 0) << page << ": " << r.err;
    EXPECT_EQ(r.err, "") << page;
  }
}

TEST(ManualPages, EveryProgramHasOneAndThePackageInstallsEveryPage) {
  ASSERT_TRUE(programs().contains("kvr-export")) << "the programs are found as the build finds them";
  std::set<std::string> expected = {"kvr.conf.5"};
  for (const std::string& program : programs()) expected.insert(program + ".1");
  EXPECT_EQ(pages(), expected) << "docs/man holds a page for each program and kvr.conf.5, nothing else";
  std::set<std::string> installed;
  for (const std::string& line : lines_of(file_text(kSource / "debian" / "kvr.manpages")))
    if (!line.empty()) installed.insert(std::filesystem::path(line).filename().string());
  EXPECT_EQ(installed, expected) << "debian/kvr.manpages";
}

TEST(ManualPages, EachNamesEveryOptionOfItsProgramsHelp) {
  for (const std::string& program : programs()) {
    const std::string help = help_of(program);
    const std::string page = page_text(program + ".1");
    std::set<std::string> options;
    const std::regex option(R"((^|[\s,\[])(--?[a-z][a-z-]*))");
    for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it) options.insert((*it)[2]);
    EXPECT_FALSE(options.empty()) << program;
    for (const std::string& o : options)
      EXPECT_TRUE(std::regex_search(page, std::regex("(^|[^a-z-])" + o + "([^a-z-]|$)")))
          << program << ".1 lacks " << o;
  }
}

TEST(ManualPages, EachListsTheExitStatusesOfItsProgramsHelp) {
  for (const std::string& program : programs()) {
    const std::string help = help_of(program);
    const size_t at = help.find("Exit status:");
    ASSERT_NE(at, std::string::npos) << program << " --help lists no exit status";
    // "Exit status: 0 ended (...); 1 cannot start ...,\n2 bad usage": each
    // status stands after the colon, a separator or a line end.
    const std::string statuses_text = help.substr(at + std::string("Exit status").size());
    std::set<std::string> statuses;
    const std::regex status(R"((^|[:;,\n])\s*([0-9]+) )");
    for (std::sregex_iterator it(statuses_text.begin(), statuses_text.end(), status), end; it != end; ++it)
      statuses.insert((*it)[2]);
    EXPECT_TRUE(statuses.contains("0") && statuses.contains("2")) << program << ": " << statuses_text;
    EXPECT_EQ(tags(section(page_text(program + ".1"), "EXIT STATUS")), statuses)
        << program << ".1: the tagged paragraphs of EXIT STATUS are the statuses of --help";
  }
}

TEST(ManualPages, TheSettingsPageAndTheExampleNameEveryKeyTheProgramReads) {
  const std::set<std::string> keys(std::begin(kSettingKeys), std::end(kSettingKeys));
  EXPECT_EQ(tags(section(page_text("kvr.conf.5"), "SETTINGS")), keys)
      << "kvr.conf.5: the tagged paragraphs of SETTINGS are the keys of kSettingKeys";

  // Every key in the example, set or commented out, and nothing else.
  std::set<std::string> example;
  const std::regex setting(R"(^#?\s*([a-z_]+)\s*=.*)");
  std::smatch m;
  for (const std::string& line : lines_of(file_text(kSource / "debian" / "kvr.conf.example")))
    if (std::regex_match(line, m, setting)) example.insert(m[1]);
  EXPECT_EQ(example, keys) << "debian/kvr.conf.example";
}

}  // namespace
}  // namespace kvr::test
