// SPDX-License-Identifier: MIT

// A script time that can never come (an infinity, a number too large for a
// double) is a bad line, not a command that silently never runs.
#include <gtest/gtest.h>

#include "app/script.h"

namespace kvr {
namespace {

TEST(ScriptTime, OnlyFiniteTimesAreTaken) {
  for (const char* text : {"inf end\n", "1e999 end\n", "INFINITY key a\n", "nan end\n", "-1 end\n"}) {
    std::vector<ScriptCommand> commands;
    std::string error;
    EXPECT_FALSE(parse_script_text("run.txt", text, commands, error)) << text;
    EXPECT_NE(error.find("run.txt:1: expected a time in seconds"), std::string::npos) << error;
  }
  std::vector<ScriptCommand> commands;
  std::string error;
  ASSERT_TRUE(parse_script_text("run.txt", "0 key a\n1e300 end\n", commands, error)) << error;
  EXPECT_EQ(commands.back().t, 1e300);
}

}  // namespace
}  // namespace kvr
