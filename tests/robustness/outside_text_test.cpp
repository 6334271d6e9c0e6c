// SPDX-License-Identifier: MIT

// Messages that quote outside text (an argument, a script line, a key of
// the settings file) stay one line and carry no control characters, so an
// argument cannot add lines to the program's output or drive the terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "app/options.h"
#include "app/script.h"
#include "settings/installation_settings.h"
#include "shared/printable.h"
#include "support/run_kvr.h"

namespace kvr {
namespace {

// Bytes are read as unsigned char, so those from 0x80 up, as in GB2312 or UTF-8 text, compare
// above 0x20 and pass; as signed char they would be negative and fail. A newline counts as a
// control character too, so a clean string is also a single line. An empty string passes.
bool clean(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

TEST(OutsideText, ControlCharactersAreShownEscaped) {
  // Only the control byte itself is rewritten, as \x and two upper-case hex digits: 0x1B becomes
  // \x1B, while the "[2J" after it stays as it was.
  EXPECT_EQ(printable("a\nb\x1b[2J\x7F"), "a\\x0Ab\\x1B[2J\\x7F");
  EXPECT_EQ(printable("\xBE\xAE\xC9\xEE 深"), "\xBE\xAE\xC9\xEE 深");  // GB2312 and UTF-8 stay
}

TEST(OutsideText, RefusedArgumentsGiveOneCleanLine) {
  const std::vector<std::vector<std::string>> cases = {{"--hel\nay"},
                                                       {"--display", "vga\n"},
                                                       {"--start", "\x1b[2J"},
                                                       {"--speed", "1\r"},
                                                       {"--seed", "\t"},
                                                       {"--drive", "b=\x07"},
                                                       {"--printer", "/-7h\x01"},
                                                       {"--wits", "tcp:\n5000"},
                                                       {"--wits", "serial:@\x03"},
                                                       {"--wits-interval", "5\x1b"}};
  for (auto args : cases) {
    // The parser takes its arguments as main does, with the program name in slot 0, so the option
    // under test is args[1] from here on. The insertion must come before the pointers below are
    // taken, because it moves the strings they point into.
    args.insert(args.begin(), "kvr");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    Options opt;
    std::string error;
    ASSERT_FALSE(parse_options(static_cast<int>(argv.size()), argv.data(), opt, error)) << args[1];
    EXPECT_TRUE(clean(error)) << error;
  }
}

TEST(OutsideText, RefusedScriptLinesGiveOneCleanLine) {
  for (const char* text :
       {"1 wob\rble\n", "\x1b[2J key a\n", "1 key Ent\x7F\n", "1 type a\x01\n", "1 click 1 2 l\x1b\n"}) {
    std::vector<ScriptCommand> commands;
    std::string error;
    ASSERT_FALSE(parse_script_text("run.txt", text, commands, error)) << text;
    // rfind from position 0 matches only at the start, so the message must open with the script's
    // name and line number.
    EXPECT_EQ(error.rfind("run.txt:1: ", 0), 0u) << error;
    EXPECT_TRUE(clean(error)) << error;
  }
}

TEST(OutsideText, ARepeatedKeyOfTheSettingsFileIsNamedCleanly) {
  test::TempDir dir;
  { std::ofstream(dir / "kvr.conf") << "pr\x1b[2Jinter = a\npr\x1b[2Jinter = b\n"; }
  ::chmod((dir / "kvr.conf").c_str(), 0600);
  std::ostringstream diagnostics;
  load_installation_settings(dir / "kvr.conf", diagnostics);
  const std::string line = diagnostics.str();
  // An empty message stops the test here, before size() - 1 below could wrap round.
  ASSERT_FALSE(line.empty());
  EXPECT_NE(line.find("sets pr\\x1B[2Jinter a second time"), std::string::npos) << line;
  // The last character, the message's own line end, is left out; a newline anywhere earlier still
  // fails.
  EXPECT_TRUE(clean(line.substr(0, line.size() - 1))) << line;
}

TEST(OutsideText, TheProgramSaysOneLineForAnArgumentWithANewline) {
  test::TempDir dir;
  const auto r = test::run_program(dir.path(), KVR_BINARY, {"--hel\nay"}, 30);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("'--hel\\x0Aay'"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace kvr
