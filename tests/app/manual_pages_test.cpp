// SPDX-License-Identifier: MIT

// The manual pages of the package (docs/man): man formats each without a
// warning, and each page names every option its program's --help lists,
// so that the pages keep in step with the programs.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "support/run_kvr.h"

namespace kvr::test {
namespace {

const std::filesystem::path kPages = std::filesystem::path(KVR_SOURCE_DIR) / "docs" / "man";

std::string page_text(const std::string& page) {
  std::ifstream f(kPages / page);
  std::stringstream s;
  s << f.rdbuf();
  // roff writes a minus sign as \- .
  return std::regex_replace(s.str(), std::regex(R"(\\-)"), "-");
}

TEST(ManualPages, ManFormatsEachWithoutAWarning) {
  for (const char* page : {"kvr.1", "kvr-prn.1", "kvr-export.1", "kvr-wits-listen.1", "kvr.conf.5"}) {
    const RunResult r = run_program(
        kPages, "/bin/sh",
        {"-c", std::string("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z ") + page + " >/dev/null"});
    EXPECT_EQ(r.status, 0) << page << ": " << r.err;
    EXPECT_EQ(r.err, "") << page;
  }
}

TEST(ManualPages, EachNamesEveryOptionOfItsProgramsHelp) {
  for (const char* program : {"kvr", "kvr-prn", "kvr-export", "kvr-wits-listen"}) {
    const RunResult help = run_program(KVR_PROGRAM_DIR, std::string(KVR_PROGRAM_DIR) + "/" + program, {"--help"});
    ASSERT_EQ(help.status, 0) << program;
    const std::string page = page_text(std::string(program) + ".1");
    std::set<std::string> options;
    const std::regex option(R"((^|[\s,\[])(--?[a-z][a-z-]*))");
    for (std::sregex_iterator it(help.out.begin(), help.out.end(), option), end; it != end; ++it)
      options.insert((*it)[2]);
    EXPECT_FALSE(options.empty()) << program;
    for (const std::string& o : options)
      EXPECT_TRUE(std::regex_search(page, std::regex("(^|[^a-z-])" + o + "([^a-z-]|$)")))
          << program << ".1 lacks " << o;
  }
}

}  // namespace
}  // namespace kvr::test
