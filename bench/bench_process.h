// SPDX-License-Identifier: MIT

// The kvr program as the benchmarks start it from outside: in a working
// directory of its own, its standard output thrown away, and what /proc
// tells of it while it runs.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kvr::bench {

// A scratch working directory, removed afterwards.
struct ScratchDir {
  explicit ScratchDir(const std::string& what)
      : path(std::filesystem::temp_directory_path() /
             ("kvr-bench-" + what + "-" + std::to_string(std::random_device{}()))) {
    std::filesystem::create_directories(path);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::filesystem::path path;
};

// Starts `program` with `args` in `dir`, with `env` ("NAME=VALUE") added to
// the environment; its process id, or -1.
inline pid_t start_program(const std::string& program, const std::filesystem::path& dir,
                           const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> added = env;
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) envp.push_back(*e);
  for (std::string& e : added) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Starts kvr with `args` in `dir`; its process id, or -1.
inline pid_t start_kvr(const std::filesystem::path& dir, const std::vector<std::string>& args) {
  return start_program(KVR_BINARY, dir, args);
}

// Waits for the program; true when it ended with status 0.
inline bool ended_well(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// User and system time of a process in clock ticks; −1 when unreadable.
inline long cpu_ticks(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string skip;
  for (int i = 3; i <= 13; ++i) fields >> skip;  // state … cmajflt
  long utime = 0, stime = 0;
  fields >> utime >> stime;
  return fields ? utime + stime : -1;
}

// A number from /proc/PID/status ("VmRSS", "VmHWM" in kB, "Threads"); −1
// when there is none.
inline long status_number(pid_t pid, const std::string& key) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  }
  return -1;
}

// The shared objects a process has mapped, by their paths.
inline std::set<std::string> mapped_shared_objects(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/maps");
  std::set<std::string> objects;
  for (std::string line; std::getline(f, line);) {
    const size_t path = line.find('/');
    if (path == std::string::npos) continue;
    const std::string file = line.substr(path);
    const std::string name = std::filesystem::path(file).filename().string();
    const size_t so = name.find(".so");
    if (so != std::string::npos && (so + 3 == name.size() || name[so + 3] == '.')) objects.insert(file);
  }
  return objects;
}

}  // namespace kvr::bench
