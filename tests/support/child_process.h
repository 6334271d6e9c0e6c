// SPDX-License-Identifier: MIT

// A program of the build run in the background while a test talks to it
// (a client of its network feed, say), its output kept in files of its
// working directory.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kvr::test {

class ChildProcess {
 public:
  // Starts `program` with `args` in `dir`; its standard output and error
  // go to dir/<name>.out and dir/<name>.err.
  ChildProcess(const std::filesystem::path& dir, const std::string& program, const std::vector<std::string>& args,
               const std::string& name);
  // Kills the program if it still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool running();
  // The process id, to look at the running program (its /proc entry).
  pid_t pid() const { return pid_; }
  // Waits for the end, at most timeout_s seconds (then kills it).
  // The exit status, or 128 + signal.
  int wait(double timeout_s);
  std::string out() const;
  std::string err() const;

 private:
  std::filesystem::path out_, err_;
  pid_t pid_ = -1;
  int status_ = -1;
};

}  // namespace kvr::test
