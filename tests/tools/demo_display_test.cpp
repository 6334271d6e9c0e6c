// SPDX-License-Identifier: MIT

// How scripts/run-demo.sh chooses between the SDL window and headless
// (scripts/demo-display.sh, the part of it that decides): the window only
// when a display server answers. A DISPLAY that names no server, or a
// server that takes the connection and never answers, gives headless
// within a few seconds; a real X server (Xvfb) gives the window.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/child_process.h"
#include "support/run_kvr.h"
#include "support/socket_client.h"

namespace kvr::test {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kDecide = std::string(KVR_SOURCE_DIR) + "/scripts/demo-display.sh";

struct Decision {
  RunResult run;
  double seconds = 0;
};

// The script in an environment of its own: only PATH and the display
// variables given.
Decision decide(const std::filesystem::path& dir, const std::vector<std::string>& display_env) {
  std::vector<std::string> args = {"-i", "PATH=/usr/bin:/bin"};
  args.insert(args.end(), display_env.begin(), display_env.end());
  args.insert(args.end(), {"/bin/sh", kDecide});
  const auto start = Clock::now();
  Decision d;
  d.run = run_program(dir, "/usr/bin/env", args, 60);
  d.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return d;
}

// A TCP port on the loopback interface that takes connections and never
// says a word: an X server that does not answer. The display number is
// the port's distance from 6000, X's first TCP port.
class SilentServer {
 public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
  }
  ~SilentServer() {
    if (fd_ >= 0) ::close(fd_);
  }
  int display_number() const { return port_ - 6000; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(DemoDisplay, NoServerAtTheDisplayGivesHeadless) {
  TempDir dir;
  const int unused = free_loopback_port() - 6000;
  ASSERT_GT(unused, 0);
  ASSERT_FALSE(std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(unused)));
  for (const std::string& display : {":" + std::to_string(unused), "127.0.0.1:" + std::to_string(unused)}) {
    const Decision d = decide(dir.path(), {"DISPLAY=" + display});
    EXPECT_EQ(d.run.status, 0) << d.run.err;
    EXPECT_EQ(d.run.out, "headless\n") << display;
    EXPECT_NE(d.run.err.find(display), std::string::npos) << d.run.err;
    EXPECT_LT(d.seconds, 10.0) << display;
  }
}

TEST(DemoDisplay, AServerThatNeverAnswersGivesHeadless) {
  TempDir dir;
  SilentServer silent;
  ASSERT_GT(silent.display_number(), 0);
  const std::string display = "127.0.0.1:" + std::to_string(silent.display_number());
  const Decision d = decide(dir.path(), {"DISPLAY=" + display});
  EXPECT_EQ(d.run.status, 0) << d.run.err;
  EXPECT_EQ(d.run.out, "headless\n");
  EXPECT_NE(d.run.err.find("does not answer"), std::string::npos) << d.run.err;
  EXPECT_LT(d.seconds, 10.0);
}

TEST(DemoDisplay, ARealXServerGivesTheWindow) {
  TempDir dir;
  // Xvfb picks a free display number and writes it to its standard output.
  ChildProcess xvfb(dir.path(), "/usr/bin/Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-noreset"}, "xvfb");
  std::string number;
  for (const auto until = Clock::now() + std::chrono::seconds(15); Clock::now() < until && xvfb.running();) {
    number = xvfb.out();
    if (number.find('\n') != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb did not start: " << xvfb.err();
  const std::string display = ":" + number.substr(0, number.find('\n'));
  const Decision d = decide(dir.path(), {"DISPLAY=" + display});
  EXPECT_EQ(d.run.status, 0) << d.run.err;
  EXPECT_EQ(d.run.out, "sdl\n") << d.run.err;
  EXPECT_EQ(d.run.err, "");
}

TEST(DemoDisplay, NoDisplayAtAllGivesHeadless) {
  TempDir dir;
  const Decision d = decide(dir.path(), {});
  EXPECT_EQ(d.run.status, 0) << d.run.err;
  EXPECT_EQ(d.run.out, "headless\n");
}

}  // namespace
}  // namespace kvr::test
