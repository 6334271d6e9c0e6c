// SPDX-License-Identifier: MIT

// Runs the built kvr program the way an outside check does: headless, on a
// virtual clock, in a fresh working directory, driven by a script.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kvr::test {

// A fresh, empty directory under `base` (the system's temporary directory
// unless told), removed when the object goes away.
class TempDir {
 public:
  explicit TempDir(const std::filesystem::path& base = std::filesystem::temp_directory_path());
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Where a test that flushes often keeps its directories: /dev/shm, in
// memory, where the machine offers it (flushes cost nothing there), else
// the system's temporary directory.
std::filesystem::path in_memory_temp_base();

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// Runs kvr in `dir` with `args` (the defaults --display headless --clock
// virtual --start 2024-03-15T09:05:07 --board sim --rig none come first;
// later options override them) and the script text written to
// dir/run.txt. Gives up after timeout_s seconds of wall time.
RunResult run_kvr(const std::filesystem::path& dir, const std::string& script,
                  const std::vector<std::string>& args = {}, double timeout_s = 120.0);

// The command line of such a run, after the script text has been written
// to dir/run.txt (for tests that run kvr in the background).
std::vector<std::string> kvr_arguments(const std::filesystem::path& dir, const std::string& script,
                                       const std::vector<std::string>& args);

// Runs any program with arguments in dir, capturing output.
RunResult run_program(const std::filesystem::path& dir, const std::string& program,
                      const std::vector<std::string>& args, double timeout_s = 120.0);

// In a child between fork and exec: closes every descriptor but the
// standard three, so that a program gets only those whatever the test's
// other threads hold open at the fork (a file a stream of theirs has open
// has no close-on-exec flag), and its own descriptors have the same
// numbers in every run.
void keep_only_standard_descriptors();

nlohmann::json read_json(const std::filesystem::path& file);
std::vector<uint8_t> read_bytes(const std::filesystem::path& file);
void write_bytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);
// Writes a file readable and writable by its owner only, as the instrument
// makes the files that hold the access password ("cmos.bin").
void write_owner_only(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);

}  // namespace kvr::test
