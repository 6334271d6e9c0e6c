// SPDX-License-Identifier: MIT

// Automation scripts: one command a line, "T COMMAND ARGS", T in seconds
// since start-up; '#' starts a comment. Each command runs at the first poll
// pass whose time is ≥ T, in file order. The verbs and what each line
// becomes are in script_verbs.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/script_verbs.h"
#include "platform/input.h"

namespace kvr {

struct ScriptCommand {
  double t = 0.0;
  int line = 0;
  const script::Verb* verb = nullptr;  // the row of the verbs table the line was read by
  script::Command command;
};

// Reads and checks a whole script. On a bad line returns false with
// "FILE:LINE: message" in `error`.
bool parse_script_file(const std::string& path, std::vector<ScriptCommand>& out, std::string& error);
bool parse_script_text(const std::string& name, const std::string& text, std::vector<ScriptCommand>& out,
                       std::string& error);

// Takes the commands that run before the program opens its first file (a
// power cut at T = 0) out of `commands`.
std::vector<ScriptCommand> take_commands_before_files(std::vector<ScriptCommand>& commands);

// What the commands act on: the input queue for the keys and the mouse, a
// handler for each of the other two families. A handler returns an empty
// string on success or a one-line reason, which ends the program.
struct ScriptTargets {
  InputQueue* input = nullptr;  // keys and the mouse
  // True in the halted states: input and board commands change nothing.
  std::function<bool()> halted;
  std::function<std::string(const script::DiskCommand&)> disk;
  std::function<std::string(const script::ProgramCommand&)> program;
};

class ScriptRunner {
 public:
  ScriptRunner(std::string name, std::vector<ScriptCommand> commands, ScriptTargets targets);

  // Runs the commands at T = 0 that set the board, printer, medium or disk,
  // so that start-up sees them.
  void run_prestart();
  // Runs every command due at `now_s`. A command that fails ends the
  // program with its line on stderr.
  void run_due(double now_s);

 private:
  void execute(const ScriptCommand& c, double now_s);
  void take_input(const script::InputCommand& command, double now_s);
  void report(const ScriptCommand& c, const std::string& why);

  std::string name_;
  std::vector<ScriptCommand> commands_;
  std::vector<bool> done_;
  ScriptTargets targets_;
  size_t next_ = 0;
  struct PendingRelease {
    double t;
    uint8_t button;
  };
  std::vector<PendingRelease> releases_;
};

}  // namespace kvr
