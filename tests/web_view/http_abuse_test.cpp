// SPDX-License-Identifier: MIT

// The live view under bad input, on the system clock: malformed and
// oversized requests, a thousand idle connections, a client that reads a
// byte a second. The instrument keeps its thousand passes a second (the
// state dump's `passes`, against the same instrument without the view run
// beside it), its memory stays flat, and the view answers a well-behaved
// client afterwards.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

#include "support/child_process.h"
#include "support/run_kvr.h"
#include "support/sanitizers.h"
#include "support/socket_client.h"

namespace kvr::test {
namespace {

using Clock = std::chrono::steady_clock;

// A connection to the view (`wait`: once it is made; otherwise begun, as a
// client that does not care whether it is ever accepted).
int connect_to(uint16_t port, int receive_buffer = 0, bool wait = true) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (wait ? 0 : SOCK_NONBLOCK), 0);
  if (receive_buffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && (wait || errno != EINPROGRESS)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends the bytes and reads until the server closes or 3 s pass.
std::string exchange(uint16_t port, const std::string& request) {
  const int fd = connect_to(port);
  if (fd < 0) return "";
  for (size_t done = 0; done < request.size();) {
    const ssize_t n = ::send(fd, request.data() + done, request.size() - done, MSG_NOSIGNAL);
    if (n <= 0) break;  // the server may close before reading it all
    done += static_cast<size_t>(n);
  }
  std::string reply;
  const auto give_up = Clock::now() + std::chrono::seconds(3);
  while (Clock::now() < give_up) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    reply.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return reply;
}

long resident_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

TEST(LiveViewAbuse, BadClientsCostThePassesNothingAndTheMemoryStaysFlat) {
  // A thousand connections and the test's own descriptors.
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 4096));
  ::setrlimit(RLIMIT_NOFILE, &files);
  ASSERT_GE(files.rlim_cur, 1100u);

  // The instrument the clients abuse, and beside it the same instrument
  // with no view: its passes are what this machine gives at this moment.
  TempDir dir, quiet;
  const std::string script = "2 dump start.json\n12 dump end.json\n12.2 end\n";
  ASSERT_EQ(run_program(dir.path(), KVR_BINARY, {"--write-demo-setup"}).status, 0);
  ASSERT_EQ(run_program(quiet.path(), KVR_BINARY, {"--write-demo-setup"}).status, 0);
  const uint16_t port = free_loopback_port();
  ChildProcess kvr(dir.path(), KVR_BINARY,
                   kvr_arguments(dir.path(), script, {"--clock", "system", "--http", std::to_string(port)}), "kvr");
  ChildProcess control(quiet.path(), KVR_BINARY, kvr_arguments(quiet.path(), script, {"--clock", "system"}), "kvr");
  {
    SocketClient probe(port, 20.0);
    ASSERT_TRUE(probe.connected()) << kvr.err();
  }
  const std::string ok = exchange(port, "GET /live.json HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  ASSERT_EQ(ok.rfind("HTTP/1.1 200", 0), 0u) << ok;

  // Malformed and oversized requests are refused with a status and the
  // connection closed.
  const std::pair<std::string, const char*> bad[] = {
      {"GARBAGE\r\n\r\n", "HTTP/1.1 400"},
      {"GET / HTTP/1.1\r\nHost: x\r\nNo colon here\r\n\r\n", "HTTP/1.1 400"},
      {"GET /" + std::string(100000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 414"},
      {"GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(64000, 'b') + "\r\n\r\n", "HTTP/1.1 431"},
      {"POST /live.json HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 5\r\n\r\nhello", "HTTP/1.1 405"},
      {"PUT / HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 100000000\r\n\r\n", "HTTP/1.1 405"},
  };
  for (const auto& [request, status] : bad) {
    const std::string reply = exchange(port, request);
    // A request line that is not HTTP at all is closed unanswered.
    if (!(reply.empty() && request.rfind("GARBAGE", 0) == 0)) {
      EXPECT_EQ(reply.substr(0, 12), status) << request.substr(0, 40);
    }
  }

  // A client that asks for the LAS export and then reads a byte a second,
  // and a thousand connections that never send a byte.
  const int slow = connect_to(port, 2048);
  ASSERT_GE(slow, 0);
  const std::string ask = "GET /export.las HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_EQ(::send(slow, ask.data(), ask.size(), MSG_NOSIGNAL), static_cast<ssize_t>(ask.size()));
  std::vector<int> idle;
  for (int i = 0; i < 1000; ++i)
    if (const int fd = connect_to(port, 0, false); fd >= 0) idle.push_back(fd);
  EXPECT_EQ(idle.size(), 1000u);
  std::string slow_bytes;
  long rss_early = -1;
  for (int second = 0; second < 8; ++second) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    char byte;
    if (::recv(slow, &byte, 1, MSG_DONTWAIT) == 1) slow_bytes += byte;
    if (second == 0) rss_early = resident_kb(kvr.pid());
  }
  const long rss_late = resident_kb(kvr.pid());
  for (int fd : idle) ::close(fd);
  ::close(slow);
  EXPECT_EQ(slow_bytes.substr(0, 4), "HTTP");

  // A browser's request is answered once the idle ones have gone.
  std::string after;
  for (int i = 0; i < 20 && after.rfind("HTTP/1.1 200", 0) != 0; ++i)
    after = exchange(port, "GET /live.json HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(after.rfind("HTTP/1.1 200", 0), 0u) << after;

  ASSERT_EQ(kvr.wait(30), 0) << kvr.err();
  ASSERT_EQ(control.wait(30), 0) << control.err();
  const auto passes_in = [](const TempDir& d) {
    return read_json(d / "end.json")["passes"].get<long>() - read_json(d / "start.json")["passes"].get<long>();
  };
  const long passes = passes_in(dir), quiet_passes = passes_in(quiet);
  std::printf(
      "passes in 10 s: %ld (%ld without the view); resident %ld kB after 1 s of idle clients, %ld kB after 8 s\n",
      passes, quiet_passes, rss_early, rss_late);
  // A thousand a second, as many as the instrument beside it makes on a
  // machine that may be busy with the rest of the suite.
  // (Under the sanitizers every pass costs several times as much, and the
  // two compete with the rest of the suite for a loaded machine.)
  EXPECT_GE(passes, std::min<long>(9900, quiet_passes * (kUnderAsan ? 90 : 97) / 100));
  EXPECT_GE(passes, kUnderAsan ? 7000 : 8500);
  EXPECT_LE(rss_late - rss_early, 512) << "resident memory grew";
}

}  // namespace
}  // namespace kvr::test
