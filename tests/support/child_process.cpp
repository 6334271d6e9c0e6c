// SPDX-License-Identifier: MIT

#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/run_kvr.h"

namespace kvr::test {
namespace {

// Runs a program in a forked child with its output sent to files, so it cannot stall on a full
// pipe and a test can read what has been written so far. running() collects the exit status once
// and keeps it in status_; wait and the destructor build on it. The files are read afresh at each
// request, and one that cannot be opened reads as empty text.
std::string slurp(const std::filesystem::path& file) {
  std::ifstream f(file, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path& dir, const std::string& program,
                           const std::vector<std::string>& args, const std::string& name)
    : out_(dir / (name + ".out")), err_(dir / (name + ".err")) {
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    const int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    // The output files are opened before the chdir, so a relative `dir` still resolves from the
    // parent's directory, while a relative `program` resolves inside `dir`. The parent sees a
    // failure here only as status 126, and a failed exec as 127.
    if (out < 0 || err < 0 || in < 0 || chdir(dir.c_str()) != 0) _exit(126);
    dup2(out, 1);
    dup2(err, 2);
    dup2(in, 0);
    keep_only_standard_descriptors();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
}

ChildProcess::~ChildProcess() {
  if (running()) {
    kill(pid_, SIGKILL);
    wait(10);
  }
}

bool ChildProcess::running() {
  // Once collected, the process id may belong to another process, so it must not be waited for or
  // signalled again.
  if (status_ >= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return false;
}

int ChildProcess::wait(double timeout_s) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  while (running()) {
    // The loop goes on after the kill until running() has collected the process; a killed program
    // gives 137 (128 + 9).
    if (std::chrono::steady_clock::now() > give_up) kill(pid_, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status_;
}

std::string ChildProcess::out() const { return slurp(out_); }
std::string ChildProcess::err() const { return slurp(err_); }

}  // namespace kvr::test
