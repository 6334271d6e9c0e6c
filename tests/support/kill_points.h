// SPDX-License-Identifier: MIT

// A program killed with SIGKILL at each system call of one operation: a
// first run under strace counts the calls, then the program is run again
// in a fresh copy of the working directory for each call of the operation
// and killed on entering it (before the call takes effect), and a check
// looks at what it left. This is how the instrument's maintenance
// operations show that a process that dies anywhere in them leaves the
// old state or the new one, on a real file system with the operating
// system's own calls, beneath any fault layer of the program's own.
//
// The operation is told apart from the rest of the run by two calls that
// name a marker in the trace: the instrument's script writes a state dump
// just before and just after it ("dump begin.json" … "dump end.json"), and
// the calls strictly between the two dumps are the operation's.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/run_kvr.h"

namespace kvr::test {

// The calls a kill point may be: the openings, writes, flushes, renames,
// removals and changes of owner, mode and attributes of files (the CMOS
// hand-overs are writes and flushes of "cmos.bin").
const std::vector<std::string>& file_system_calls();

// One call of a traced run.
struct TracedCall {
  std::string name;  // the system call
  int ordinal = 0;   // 1 for the run's first call of that name, 2 for the second …
  // As strace shows it, up to its result: the descriptors with their
  // paths, the run's directory written as "DIR".
  std::string text;
};

// Whether strace can trace and kill here (a system without ptrace for its
// processes cannot); the reason when not.
bool strace_usable(std::string* why);

// Every call of `calls` the program makes, in order, run in `dir`.
std::vector<TracedCall> trace_calls(const std::filesystem::path& dir, const std::string& program,
                                    const std::vector<std::string>& args, const std::vector<std::string>& calls);

// The calls strictly between the last of the calls naming `after` that
// precede the first call naming `before`, and that call; writes of
// messages to a pipe (standard output or error) left out.
std::vector<TracedCall> calls_between(const std::vector<TracedCall>& calls, const std::string& after,
                                      const std::string& before);

// A run killed on entering a call.
struct KilledRun {
  RunResult run;
  bool killed = false;  // the program ended by SIGKILL
  std::string landed;   // the call it was killed at, as TracedCall::text
};
KilledRun run_killed_at(const std::filesystem::path& dir, const std::string& program,
                        const std::vector<std::string>& args, const TracedCall& call);

// Kills the program at each of `points`, each in a fresh copy of
// `baseline` (made ready by `prepare` when given: what must be made in the
// directory itself, such as files named by their identity), `jobs` at a
// time, and runs `check` on the directory it left (which may restart the
// program there). The failures, each naming its point: a kill that did not
// land on its call, or what `check` found.
using KillCheck = std::function<std::vector<std::string>(const std::filesystem::path& dir, const TracedCall& point)>;
using KillPrepare = std::function<void(const std::filesystem::path& dir)>;
std::vector<std::string> kill_at_each(const std::filesystem::path& baseline, const std::string& program,
                                      const std::vector<std::string>& args, const std::vector<TracedCall>& points,
                                      const KillCheck& check, const KillPrepare& prepare = nullptr, int jobs = 4);

}  // namespace kvr::test
