// SPDX-License-Identifier: MIT

// The command line as every KVR program reads it, so that the four follow
// one set of conventions: a long option takes its value from the next
// argument or after '=' ("--format csv", "--format=csv"); some have a short
// alias ("-o"); "--" ends the options; "-" is an argument like any other
// (standard output, where a program says so); --help (-h) and --version
// are taken by every program and end the reading; a refusal names the
// argument: an unknown option as unknown, a missing value as missing.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvr {

// The exit statuses the programs share. A program documents them, and any
// of its own, in its --help.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// One option a program takes.
struct OptionSpec {
  std::string_view name;  // the long name, "--format"
  bool takes_value = false;
  std::string_view alias = {};  // a short name, "-o"; empty when there is none
};

struct CommandLine {
  bool help = false;     // --help or -h
  bool version = false;  // --version
  struct Option {
    std::string_view name;  // the long name, whichever of its names was given
    std::string value;      // empty for an option that takes none
  };
  std::vector<Option> options;        // in the order given
  std::vector<std::string> operands;  // the arguments that are not options
};

// Reads argv[1] … argv[argc - 1] against the program's options. Returns
// false on a bad command line, with one line in `error` that quotes the
// argument (escaped) and points to `program --help`.
bool parse_command_line(std::string_view program, int argc, char** argv, std::span<const OptionSpec> options,
                        CommandLine& out, std::string& error);

// The line --version prints: "PROGRAM VERSION\n".
std::string version_text(std::string_view program);

// Answers --help (the usage text) or --version on standard output: the
// status to exit with, or nothing when neither was asked for.
std::optional<int> answer_help_or_version(bool help, bool version, std::string_view program, std::string_view usage);

}  // namespace kvr
