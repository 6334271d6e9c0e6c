// SPDX-License-Identifier: MIT

#include "app/command_line.h"

#include <algorithm>
#include <cstdio>

#include "shared/printable.h"

namespace kvr {

// Turns argv into a list of options and a list of operands in one pass, checking each option
// against the caller's table, and answers --help and --version for the programs. The parser checks
// only names and the presence of values; what a value means is left to the caller. The first bad
// argument ends the pass, and what was read before it stays in `out`.
bool parse_command_line(std::string_view program, int argc, char** argv, std::span<const OptionSpec> options,
                        CommandLine& out, std::string& error) {
  const auto refuse = [&](const std::string& why) {
    error = why + " (see " + std::string(program) + " --help)";
    return false;
  };
  bool only_operands = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!only_operands && arg == "--") {
      only_operands = true;
      continue;
    }
    // A lone "-" and an empty argument are shorter than two characters, so both count as operands.
    if (only_operands || arg.size() < 2 || arg[0] != '-') {
      out.operands.emplace_back(arg);
      continue;
    }
    std::string_view name = arg;
    std::optional<std::string_view> inline_value;
    // Only long names are split: "--format=csv" gives "--format" and "csv", while "-o=x" is looked
    // up whole.
    if (const size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      inline_value = arg.substr(eq + 1);
    }
    const bool help = name == "--help" || name == "-h";
    if (help || name == "--version") {
      if (inline_value) return refuse("option " + printable(name) + " takes no value");
      (help ? out.help : out.version) = true;
      // Arguments after this one are not checked.
      return true;
    }
    const auto spec = std::find_if(options.begin(), options.end(), [&](const OptionSpec& o) {
      return o.name == name || (!o.alias.empty() && o.alias == name);
    });
    if (spec == options.end()) return refuse("unknown option '" + printable(name) + "'");
    std::string value;
    if (!spec->takes_value) {
      if (inline_value) return refuse("option " + printable(name) + " takes no value");
    } else if (inline_value) {
      value = *inline_value;
    } else if (i + 1 < argc) {
      // The next argument is taken whatever it looks like, so "-o -" yields the value "-".
      value = argv[++i];
    } else {
      return refuse("option " + printable(name) + " needs a value");
    }
    out.options.push_back({spec->name, std::move(value)});
  }
  return true;
}

std::string version_text(std::string_view program) { return std::string(program) + " " KVR_VERSION "\n"; }

std::optional<int> answer_help_or_version(bool help, bool version, std::string_view program, std::string_view usage) {
  if (!help && !version) return std::nullopt;
  const std::string text = help ? std::string(usage) : version_text(program);
  std::fputs(text.c_str(), stdout);
  // Flushing here brings a failed write to light while the exit status can still report it.
  return std::fflush(stdout) == 0 ? kExitDone : kExitFailed;
}

}  // namespace kvr
