// SPDX-License-Identifier: MIT

#include "app/script.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <variant>

#include "app/tool_files.h"
#include "shared/printable.h"

namespace kvr {
namespace {

// A finite number: a time of "inf" or "1e999" would never come, and the
// command would silently never run.
bool to_double(const std::string& s, double& v) {
  // strtod converts nothing from an empty string and leaves end at the terminator, so without this
  // test it would pass as 0.
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  // The whole word has to be the number: "1.5x" stops at the x and is refused. "nan" is refused
  // here too; the caller's test for a negative time would let it through.
  return *end == '\0' && std::isfinite(v);
}

// The words after the verb, or the rest of the line as one argument
// (without the blank after the verb and the blanks at its end).
std::vector<std::string> arguments(std::istringstream& words, bool rest_of_line) {
  std::vector<std::string> args;
  if (rest_of_line) {
    std::string rest;
    std::getline(words, rest);
    // Only one blank goes, so further ones belong to the argument: after "type", two blanks and
    // "a" give " a".
    if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
    while (!rest.empty() && rest.back() == ' ') rest.pop_back();
    // Pushed even when empty, so a verb that takes the rest of the line can read args[0] without
    // checking the count.
    args.push_back(rest);
  } else {
    std::string w;
    while (words >> w) args.push_back(w);
  }
  return args;
}

// True for both early kinds, before the files and before start-up, but only at T = 0; the same
// verb at T = 0.5 waits for its turn in run_due.
bool runs_before_start_up(const ScriptCommand& c) { return c.t == 0.0 && c.verb->at_zero != script::AtZero::kInOrder; }

}  // namespace

// Appends to `out` and stops at the first bad line, leaving the commands read before it in place.
// The times in `out` never decrease, which lets run_prestart and run_due stop at the first command
// that is too late.
bool parse_script_text(const std::string& name, const std::string& text, std::vector<ScriptCommand>& out,
                       std::string& error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // For lines that end in CR LF. Splitting into words drops the CR as white space, but an
    // argument that is the rest of the line would keep it.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string body = line;
    // A '#' starts a comment anywhere, also inside the text of a type command or a file name.
    if (auto hash = body.find('#'); hash != std::string::npos) body.erase(hash);
    std::istringstream words(body);
    std::string t_text;
    // Blank and comment lines are skipped after they are counted, so messages give the line number
    // an editor shows.
    if (!(words >> t_text)) continue;
    ScriptCommand c;
    c.line = number;
    auto where = [&] { return printable(name) + ":" + std::to_string(number) + ": "; };
    if (!to_double(t_text, c.t) || c.t < 0) {
      error = where() + "expected a time in seconds, found '" + printable(t_text) + "'";
      return false;
    }
    std::string verb;
    if (!(words >> verb)) {
      error = where() + "missing command after the time";
      return false;
    }
    c.verb = script::find_verb(verb);
    if (!c.verb) {
      error = where() + "unknown command '" + printable(verb) + "'";
      return false;
    }
    const std::vector<std::string> args = arguments(words, c.verb->rest_of_line);
    if (std::string why = c.verb->parse(c.verb->name, args, c.command); !why.empty()) {
      error = where() + why;
      return false;
    }
    // Equal times are allowed; such commands run in file order.
    if (!out.empty() && c.t < out.back().t) {
      error = where() + "time goes backwards";
      return false;
    }
    out.push_back(std::move(c));
  }
  return true;
}

bool parse_script_file(const std::string& path, std::vector<ScriptCommand>& out, std::string& error) {
  // A script is text someone wrote; a file beyond this size is not one. Only
  // a regular file is read, so a FIFO or a device never holds up the start.
  constexpr size_t kMaxScriptBytes = 16u << 20;
  std::string why;
  const std::optional<InputFile> file = read_input_file(path, kMaxScriptBytes, why);
  if (!file) {
    error = path + ": cannot read the script: " + why;
    return false;
  }
  // Running only the part that was read would silently drop the commands at the end, so the script
  // is refused as a whole.
  if (file->cut) {
    error = path + ": too large for a script (over 16 MiB)";
    return false;
  }
  return parse_script_text(path, std::string(file->bytes.begin(), file->bytes.end()), out, error);
}

// The predicate copies a command out before it is erased, and both lists keep their order. A cut
// at a later time stays in `commands` for run_due.
std::vector<ScriptCommand> take_commands_before_files(std::vector<ScriptCommand>& commands) {
  std::vector<ScriptCommand> before_files;
  std::erase_if(commands, [&](const ScriptCommand& c) {
    if (c.t != 0.0 || c.verb->at_zero != script::AtZero::kBeforeFiles) return false;
    before_files.push_back(c);
    return true;
  });
  return before_files;
}

// done_ takes its size from the member commands_, not from the parameter, which is moved from by
// then. This relies on commands_ being declared before done_.
ScriptRunner::ScriptRunner(std::string name, std::vector<ScriptCommand> commands, ScriptTargets targets)
    : name_(std::move(name)),
      commands_(std::move(commands)),
      done_(commands_.size(), false),
      targets_(std::move(targets)) {}

// An empty reason means success. Otherwise the program ends at once with status 1; _Exit runs no
// destructors and no exit handlers.
void ScriptRunner::report(const ScriptCommand& c, const std::string& why) {
  if (why.empty()) return;
  std::fprintf(stderr, "kvr: %s:%d: %s\n", name_.c_str(), c.line, why.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

// Marks what it ran in done_, so run_due passes over it later. Commands at T = 0 that go in order,
// such as key, are left for the first run_due.
void ScriptRunner::run_prestart() {
  for (size_t i = 0; i < commands_.size() && commands_[i].t == 0.0; ++i) {
    if (runs_before_start_up(commands_[i])) {
      execute(commands_[i], 0.0);
      done_[i] = true;
    }
  }
}

// Due button releases come before due commands, so a click whose time has passed is up before the
// next press in the same pass.
void ScriptRunner::run_due(double now_s) {
  for (size_t i = 0; i < releases_.size();) {
    // The margin absorbs rounding in the times: a click at 0.2 is released at 0.2 + 0.1 =
    // 0.30000000000000004, which still counts as due at 0.3.
    if (releases_[i].t <= now_s + 1e-9) {
      // In a halted state the buttons stay as they are, but the release is still taken off the
      // list and does not come later.
      if (!targets_.halted || !targets_.halted()) targets_.input->buttons &= static_cast<uint8_t>(~releases_[i].button);
      releases_.erase(releases_.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
  while (next_ < commands_.size() && commands_[next_].t <= now_s + 1e-9) {
    size_t i = next_++;
    if (!done_[i]) execute(commands_[i], now_s);
    done_[i] = true;
  }
}

void ScriptRunner::execute(const ScriptCommand& c, double now_s) {
  // A command met in a halted state is dropped, not postponed, since run_due marks it done all the
  // same. Without a `halted` function the program counts as not halted.
  if (!c.verb->in_halt && targets_.halted && targets_.halted()) return;
  std::visit(script::Overloaded{
                 [&](const script::InputCommand& input) { take_input(input, now_s); },
                 [&](const script::DiskCommand& disk) { report(c, targets_.disk(disk)); },
                 [&](const script::ProgramCommand& program) { report(c, targets_.program(program)); },
             },
             c.command);
}

void ScriptRunner::take_input(const script::InputCommand& command, double now_s) {
  InputQueue& in = *targets_.input;
  std::visit(script::Overloaded{
                 [&](const script::Key& key) { in.push_key(key.key); },
                 [&](const script::Type& type) {
                   for (const KeyStroke& key : type.keys) in.push_key(key);
                 },
                 [&](const script::Move& move) {
                   in.mouse_x = move.x;
                   in.mouse_y = move.y;
                 },
                 [&](const script::Press& press) {
                   in.mouse_x = press.x;
                   in.mouse_y = press.y;
                   // Adds its bit and keeps the other buttons that are held down.
                   in.buttons |= press.button;
                 },
                 [&](const script::Click& click) {
                   in.mouse_x = click.x;
                   in.mouse_y = click.y;
                   in.buttons |= click.button;
                   // Counted from the time of this pass, not from the command's T: a click at T =
                   // 1.0 that runs in a pass at 1.25 is released from 1.35 on. However late the
                   // pass, the button is not released before a later one.
                   releases_.push_back({now_s + 0.1, click.button});
                 },
                 [&](const script::Release& release) { in.buttons &= static_cast<uint8_t>(~release.button); },
             },
             command);
}

}  // namespace kvr
