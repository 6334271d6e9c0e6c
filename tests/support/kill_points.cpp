// SPDX-License-Identifier: MIT

#include "support/kill_points.h"

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace kvr::test {
namespace fs = std::filesystem;
namespace {

// Lists the system calls a program makes under strace, then runs it again once per chosen call
// with SIGKILL injected there and has the directory it leaves checked. Both kinds of run go
// through strace_arguments, run_program and read_log, so a call's ordinal and normalised text from
// the first run can be compared with what a killed run logged. calls_between narrows the list to
// one operation, and kill_at_each hands its points to worker threads, each point in its own copy
// of the baseline. All this rests on the program making the same calls in the same order in each
// run.
const char* const kStrace = "/usr/bin/strace";
// strace counts the calls it may inject into up to this ordinal.
constexpr int kHighestOrdinal = 65535;

// The names "open" and "openat" give "?open,?openat", the list form that strace takes after
// "trace=".
std::string joined(const std::vector<std::string>& names) {
  std::string out;
  // "?": a call this machine does not have (open on some) is no error.
  for (const std::string& n : names) out += (out.empty() ? "?" : ",?") + n;
  return out;
}

// The call as any run of the same program makes it: the run's directory
// as "DIR", a pipe (standard output or error) without its number, and the
// bytes a write writes left out (they may name the files of the run by
// their inode numbers).
std::string as_in_any_run(const std::string& name, std::string text, const std::string& dir) {
  if (const size_t open_quote = text.find('"');
      (name == "write" || name == "pwrite64") && open_quote != std::string::npos) {
    // The scan steps over a backslash together with the character after it, so an escaped quote
    // inside the data does not end it. If no closing quote follows, the text stays as it is.
    size_t at = open_quote + 1;
    while (at < text.size() && text[at] != '"') at += text[at] == '\\' ? 2 : 1;
    if (at < text.size()) {
      size_t end = at + 1;
      // strace puts "..." after a string it has cut short; the dots go with the string, so that
      // cut and whole data both read BYTES.
      if (text.compare(end, 3, "...") == 0) end += 3;
      text.replace(open_quote, end - open_quote, "BYTES");
    }
  }
  // An empty dir must be kept out: it would be found at once each time and the loop would not end.
  for (size_t at; !dir.empty() && (at = text.find(dir)) != std::string::npos;) text.replace(at, dir.size(), "DIR");
  for (size_t at = 0; (at = text.find("<pipe:[", at)) != std::string::npos;) {
    const size_t end = text.find(']', at);
    if (end == std::string::npos) break;
    // "<pipe:[4711]>" becomes "<pipe>", the form calls_between looks for. The closing ">" is not
    // part of the replaced range.
    text.replace(at, end + 1 - at, "<pipe");
  }
  return text;
}

// The calls of an strace log ("PID  name(args) = result" per line), each
// up to its result.
std::vector<TracedCall> read_log(const fs::path& log, const fs::path& dir) {
  std::ifstream in(log);
  // strace shows descriptors with their resolved paths, so symbolic links in dir are resolved
  // before the two are matched. canonical throws when dir does not exist.
  const std::string where = fs::canonical(dir).string();
  std::vector<TracedCall> calls;
  std::map<std::string, int> seen;
  for (std::string line; std::getline(in, line);) {
    const size_t start = line.find_first_not_of("0123456789 ");
    // Exit lines ("+++"), signal lines ("---") and the second half of a call already counted at
    // its "unfinished" line are no calls of their own; counting them would shift the ordinals.
    if (start == std::string::npos || line.compare(start, 3, "+++") == 0 || line.compare(start, 3, "---") == 0 ||
        line.find(" resumed>") != std::string::npos)
      continue;
    const size_t paren = line.find('(', start);
    if (paren == std::string::npos) continue;
    TracedCall c;
    c.name = line.substr(start, paren - start);
    std::string text = line.substr(start);
    // A call interrupted in the log has no result yet, a finished one has it after the last " = ".
    // Cutting at either place gives the same text for a call that returned and one that was
    // killed.
    if (const size_t unfinished = text.find(" <unfinished ..."); unfinished != std::string::npos) {
      text.resize(unfinished);
    } else if (const size_t result = text.rfind(" = "); result != std::string::npos) {
      text.resize(result);
    }
    c.text = as_in_any_run(c.name, text, where);
    c.ordinal = ++seen[c.name];
    calls.push_back(std::move(c));
  }
  return calls;
}

// The options in `more` must stand before "--", since everything after it is the program and its
// own arguments. "-f" follows child processes and "-y" prints the path beside each descriptor.
std::vector<std::string> strace_arguments(const fs::path& log, const std::string& trace,
                                          const std::vector<std::string>& more, const std::string& program,
                                          const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-f", "-qq", "-y", "-e", "trace=" + trace};
  all.insert(all.end(), more.begin(), more.end());
  all.insert(all.end(), {"-o", log.string(), "--", program});
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

}  // namespace

const std::vector<std::string>& file_system_calls() {
  static const std::vector<std::string> calls = {
      "open",     "openat",    "creat",  "write",    "pwrite64", "fsync",  "fdatasync", "rename",
      "renameat", "renameat2", "unlink", "unlinkat", "fchown",   "fchmod", "fsetxattr", "ftruncate",
  };
  return calls;
}

bool strace_usable(std::string* why) {
  TempDir dir;
  const RunResult r = run_program(
      dir.path(), kStrace,
      strace_arguments(dir / "probe.log", "?openat", {"-e", "inject=openat:signal=KILL:when=1"}, "/bin/true", {}),
      30.0);
  // 137 is the status of a run ended by signal 9, so the probe succeeds by being killed at its
  // first openat. `why` may be null and is written only on failure.
  if (r.status == 128 + 9) return true;
  if (why) *why = "strace cannot trace and kill here (status " + std::to_string(r.status) + "): " + r.err;
  return false;
}

std::vector<TracedCall> trace_calls(const fs::path& dir, const std::string& program,
                                    const std::vector<std::string>& args, const std::vector<std::string>& calls) {
  // The log gets a directory of its own, so that it does not turn up among the files of the traced
  // run.
  TempDir logs;
  const RunResult r =
      run_program(dir, kStrace, strace_arguments(logs / "trace.log", joined(calls), {}, program, args), 120.0);
  if (r.status != 0)
    throw std::runtime_error("the traced run ended with status " + std::to_string(r.status) + ": " + r.err);
  return read_log(logs / "trace.log", dir);
}

std::vector<TracedCall> calls_between(const std::vector<TracedCall>& calls, const std::string& after,
                                      const std::string& before) {
  const auto names = [](const TracedCall& c, const std::string& marker) {
    return c.text.find(marker) != std::string::npos;
  };
  size_t end = 0;
  while (end < calls.size() && !names(calls[end], before)) ++end;
  // Walks back from the first call naming `before` to the nearest one naming `after`. With the
  // calls after, after, x, before the end is 3 and the begin 2, so only x is returned.
  size_t begin = end;
  while (begin > 0 && !names(calls[begin - 1], after)) --begin;
  if (begin == 0 || end == calls.size())
    throw std::runtime_error("the trace does not name " + after + " before " + before);
  std::vector<TracedCall> between;
  // A message on standard output or error is no change of a file.
  for (size_t i = begin; i < end; ++i)
    if (calls[i].text.find("<pipe>") == std::string::npos) between.push_back(calls[i]);
  return between;
}

KilledRun run_killed_at(const fs::path& dir, const std::string& program, const std::vector<std::string>& args,
                        const TracedCall& call) {
  if (call.ordinal > kHighestOrdinal) throw std::runtime_error("strace cannot count to call " + call.text);
  TempDir logs;
  KilledRun k;
  k.run =
      run_program(dir, kStrace,
                  strace_arguments(logs / "kill.log", "?" + call.name,
                                   {"-e", "inject=" + call.name + ":signal=KILL:when=" + std::to_string(call.ordinal)},
                                   program, args),
                  120.0);
  k.killed = k.run.status == 128 + 9;
  // Only calls of this one name are traced here, and the last one logged is where the kill landed.
  // An empty log leaves `landed` empty, which kill_at_each reports as a mismatch.
  const std::vector<TracedCall> seen = read_log(logs / "kill.log", dir);
  if (!seen.empty()) k.landed = seen.back().text;
  return k;
}

std::vector<std::string> kill_at_each(const fs::path& baseline, const std::string& program,
                                      const std::vector<std::string>& args, const std::vector<TracedCall>& points,
                                      const KillCheck& check, const KillPrepare& prepare, int jobs) {
  std::vector<std::string> failures;
  std::mutex lock;
  std::atomic<size_t> next{0};
  // Works on locals without the lock and takes it only to append to the shared failures.
  // Exceptions become failures here, because one that left a worker thread would end the whole
  // test process.
  const auto one = [&](const TracedCall& point) {
    std::vector<std::string> found;
    try {
      TempDir dir(in_memory_temp_base());
      fs::copy(baseline, dir.path(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
      if (prepare) prepare(dir.path());
      const KilledRun k = run_killed_at(dir.path(), program, args, point);
      if (!k.killed) {
        found.push_back("not killed (status " + std::to_string(k.run.status) + "): " + k.run.err);
      } else if (k.landed != point.text) {
        // Another text at the same ordinal means that this run went differently from the traced
        // one, so the check is not run on its directory.
        found.push_back("killed at " + k.landed + " instead");
      } else {
        found = check(dir.path(), point);
      }
    } catch (const std::exception& e) {
      found.push_back(std::string("the check failed: ") + e.what());
    }
    std::lock_guard<std::mutex> hold(lock);
    for (const std::string& f : found)
      failures.push_back("killed at " + point.name + " #" + std::to_string(point.ordinal) + " (" + point.text +
                         "): " + f);
  };
  std::vector<std::thread> workers;
  for (int w = 0; w < std::max(1, jobs); ++w)
    workers.emplace_back([&] {
      // The atomic increment gives each index to one worker, and a worker stops at the first index
      // past the end. Failures therefore come in order of completion, not in the order of the
      // points.
      for (size_t i; (i = next++) < points.size();) one(points[i]);
    });
  for (std::thread& t : workers) t.join();
  return failures;
}

}  // namespace kvr::test
