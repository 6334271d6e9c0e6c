// Automation scripts: one command a line, "T COMMAND ARGS", T in seconds
// since start-up; '#' starts a comment. Each command runs at the first poll
// pass whose time is ≥ T, in file order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/input.h"

namespace kvr {

struct ScriptCommand {
  double t = 0.0;
  int line = 0;
  std::string verb;
  std::vector<std::string> args;  // for "type": one argument, the rest of the line
};

// Reads and checks a whole script. On a bad line returns false with
// "FILE:LINE: message" in `error`.
bool parse_script_file(const std::string& path, std::vector<ScriptCommand>& out, std::string& error);
bool parse_script_text(const std::string& name, const std::string& text, std::vector<ScriptCommand>& out,
                       std::string& error);

// What the commands act on. Every action returns an empty string on
// success or a one-line reason.
struct ScriptTargets {
  InputQueue* input = nullptr;
  std::function<std::string(int channel, int code)> adc;  // code −1: back to the rig model
  std::function<std::string(int counter, long pulses)> pulses;
  std::function<std::string(int bit, int value)> din;
  // "ready", "busy" (after_bytes more bytes first) or "absent".
  std::function<std::string(const std::string& state, long after_bytes)> printer;
  // state in, out or protected; capacity_bytes −1: no limit.
  std::function<std::string(const std::string& state, long capacity_bytes)> floppy;
  std::function<std::string(const std::string& path)> screenshot;
  std::function<std::string(const std::string& path)> dump;
  // The disk refuses the writes of a data file ("*": of every file) —
  // fault "fail", "full" or "readonly" — or takes them again ("ok").
  std::function<std::string(const std::string& file, const std::string& fault)> writes;
  // The power goes at the `changes`-th change of a file from now, `seed`
  // choosing what of the changes not yet durable survives.
  std::function<std::string(uint64_t changes, uint64_t seed)> power_cut;
  // Every change of a file from now on logged to `path`.
  std::function<std::string(const std::string& path)> change_log;
  std::function<std::string(const std::string& path)> truth;  // the rig simulator's ground truth
  std::function<void()> end;
  // True in the halted states: input and board commands change nothing.
  std::function<bool()> halted;
};

class ScriptRunner {
 public:
  ScriptRunner(std::string name, std::vector<ScriptCommand> commands, ScriptTargets targets);

  // Runs the commands at T = 0 that set the board, printer or medium, so
  // that start-up sees them.
  void run_prestart();
  // Runs every command due at `now_s`. A command that fails ends the
  // program with its line on stderr.
  void run_due(double now_s);
  bool finished() const { return next_ >= commands_.size() && releases_.empty(); }

 private:
  void execute(const ScriptCommand& c, double now_s);
  void fail(const ScriptCommand& c, const std::string& why);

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
