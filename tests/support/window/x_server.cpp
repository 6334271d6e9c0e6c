// SPDX-License-Identifier: MIT

#include "support/window/x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace kvr::test {

using Clock = std::chrono::steady_clock;

// After the fork the parent only keeps the pid. The child must leave through execvp or _exit,
// since returning from here would run the rest of the test a second time.
Child::Child(const std::filesystem::path& dir, const std::vector<std::string>& argv, int keep_fd) {
  pid_ = fork();
  if (pid_ == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    if (keep_fd < 0) dup2(null, 2);
    std::vector<char*> args;
    // The pointers borrow argv's strings, which last until execvp replaces the process; execvp
    // needs the null at the end.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
}

Child::~Child() {
  if (pid_ <= 0 || exited_) return;
  kill(pid_, SIGTERM);
  if (!wait(2.0)) {
    kill(pid_, SIGKILL);
    // SIGKILL cannot be caught, so this wait without a time limit ends, and it collects the
    // process so that no zombie stays.
    waitpid(pid_, nullptr, 0);
  }
}

std::optional<int> Child::wait(double timeout_s) {
  const auto until = Clock::now() + std::chrono::duration<double>(timeout_s);
  while (Clock::now() < until) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      // A death by signal is told as a shell tells it: SIGTERM, 15, gives 143.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

bool Child::running() {
  int status = 0;
  // A process can be collected only once, so exited_ remembers it and keeps the destructor from
  // signalling a pid that may by then belong to another process.
  if (exited_ || waitpid(pid_, &status, WNOHANG) == pid_) exited_ = true;
  return !exited_;
}

XServer::XServer(int width, int height) {
  int fds[2];
  if (pipe(fds) != 0) {
    why_ = "pipe failed";
    return;
  }
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  server_ = std::make_unique<Child>(std::filesystem::temp_directory_path(),
                                    std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen",
                                                             "0", screen, "-nolisten", "tcp", "-noreset"},
                                    fds[1]);
  // With the parent's copy of the write end closed, read returns 0 once Xvfb is gone; otherwise
  // the pipe would never come to its end.
  close(fds[1]);
  pollfd p{fds[0], POLLIN, 0};
  std::string number;
  const auto until = Clock::now() + std::chrono::seconds(15);
  // A read may bring only part of the number, so the newline marks it as complete: "99\n" becomes
  // display ":99".
  while (Clock::now() < until && number.find('\n') == std::string::npos) {
    if (poll(&p, 1, 100) <= 0) {
      if (!server_->running()) break;
      continue;
    }
    char c[16];
    const ssize_t n = read(fds[0], c, sizeof c);
    if (n <= 0) break;
    number.append(c, static_cast<size_t>(n));
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) {
    why_ = "Xvfb did not start (is the xvfb package installed?)";
    return;
  }
  display_ = ":" + number.substr(0, number.find('\n'));
  setenv("DISPLAY", display_.c_str(), 1);
  screen_ = std::make_unique<XScreen>(display_);
  if (!screen_->connected()) why_ = "cannot connect to Xvfb on " + display_;
}

void ignore_system_library_leaks() {
  if (const char* asan = std::getenv("ASAN_OPTIONS"))
    setenv("ASAN_OPTIONS", (std::string(asan) + ":detect_leaks=0").c_str(), 1);
}

}  // namespace kvr::test
