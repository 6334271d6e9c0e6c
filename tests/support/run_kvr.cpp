// SPDX-License-Identifier: MIT

#include "support/run_kvr.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <stdexcept>

namespace kvr::test {

// Runs a program as a child process in a chosen directory and collects its output, with file
// helpers around it. run_kvr lets kvr_arguments write the script and build the command line, then
// calls run_program, which forks, redirects the standard streams, reads both pipes until they
// close or time runs out, and reaps the child. keep_only_standard_descriptors belongs between fork
// and exec, since it closes whatever the calling process holds from 3 up; where close_range fails,
// it closes 3 to 1023 one by one.
void keep_only_standard_descriptors() {
  if (::close_range(3, ~0U, 0) != 0)
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
}

TempDir::TempDir(const std::filesystem::path& base) {
  std::random_device rd;
  std::error_code ec;
  // create_directory returns false for a name already taken, so each round draws a new number;
  // with ec a failure uses up an attempt instead of throwing.
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto p = base / ("kvr-test-" + std::to_string(rd()));
    if (std::filesystem::create_directory(p, ec)) {
      path_ = p;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary directory in " + base.string());
}

std::filesystem::path in_memory_temp_base() {
  // Being static, the choice is made once per process; making a real directory shows that /dev/shm
  // is writable, not just present.
  static const std::filesystem::path base = [] {
    const std::filesystem::path shm = "/dev/shm";
    try {
      TempDir probe(shm);
      return shm;
    } catch (const std::runtime_error&) {
      return std::filesystem::temp_directory_path();
    }
  }();
  return base;
}

TempDir::~TempDir() {
  // The error code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

RunResult run_program(const std::filesystem::path& dir, const std::string& program,
                      const std::vector<std::string>& args, double timeout_s) {
  // Everything the child needs is made before the fork: a test may run
  // programs from several threads, and a child of such a process must not
  // allocate (another thread may have held the allocator's lock).
  std::vector<char*> argv;
  // argv only borrows the strings of program and args, which outlive the exec.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The pipe ends are close-on-exec, but the copies dup2 makes on 1 and 2 are not, so these
    // survive the exec.
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    int devnull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (devnull >= 0) dup2(devnull, 0);
    keep_only_standard_descriptors();
    if (chdir(dir.c_str()) != 0) _exit(126);
    execv(program.c_str(), argv.data());
    // _exit skips the exit handlers and stream buffers copied from the parent; 127 marks a failed
    // exec, 126 a failed chdir.
    _exit(127);
  }
  // While the parent held a write end, its own reads would never reach end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  RunResult r;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_fds = 2;
  bool killed = false;
  while (open_fds > 0) {
    int left_ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    if (left_ms <= 0) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    // A timeout or an interrupted poll goes round again, where the time left is worked out afresh.
    if (poll(fds, 2, left_ms) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A pipe closed without further data may report only POLLHUP; the read then returns 0 and
      // retires it. poll ignores the -1 left in its place.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      } else {
        (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed at the deadline by SIGKILL (9) gives 137.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (killed) r.err += "\n[run_program: timed out]";
  return r;
}

std::vector<std::string> kvr_arguments(const std::filesystem::path& dir, const std::string& script,
                                       const std::vector<std::string>& args) {
  {
    // The inner block closes the stream, so the script is on disk before a program is started on
    // it.
    std::ofstream f(dir / "run.txt");
    f << script;
  }
  std::vector<std::string> all = {"--display",           "headless", "--clock", "virtual", "--start",
                                  "2024-03-15T09:05:07", "--board",  "sim",     "--rig",   "none"};
  all.insert(all.end(), args.begin(), args.end());
  all.push_back("--script");
  all.push_back("run.txt");
  return all;
}

RunResult run_kvr(const std::filesystem::path& dir, const std::string& script, const std::vector<std::string>& args,
                  double timeout_s) {
  return run_program(dir, KVR_BINARY, kvr_arguments(dir, script, args), timeout_s);
}

nlohmann::json read_json(const std::filesystem::path& file) {
  std::ifstream f(file);
  if (!f) throw std::runtime_error("cannot read " + file.string());
  return nlohmann::json::parse(f);
}

std::vector<uint8_t> read_bytes(const std::filesystem::path& file) {
  // A file that cannot be opened gives an empty vector, where read_json throws.
  std::ifstream f(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void write_bytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream f(file, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write_owner_only(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  write_bytes(file, bytes);
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace kvr::test
