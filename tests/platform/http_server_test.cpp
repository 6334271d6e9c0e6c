// SPDX-License-Identifier: MIT

// The live view's HTTP server on its own, in this process, polled as the
// instrument polls it: a streamed answer goes on to a client that reads
// and is dropped for one that stopped reading, no more clients are served
// than its limit, and an answer handed over later reaches its client.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/linux_http_server.h"
#include "support/socket_client.h"

namespace kvr {
namespace {

using Clock = std::chrono::steady_clock;

// A stream that always has more: a kilobyte each time the socket takes it.
class Endless : public HttpStream {
 public:
  bool next(std::string& out, size_t room) override {
    out.assign(std::min<size_t>(room, 1024), 'x');
    return true;
  }
};

int connect_to(uint16_t port, int receive_buffer = 0) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (receive_buffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  return fd;
}

void ask(int fd, const std::string& path) {
  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
}

// Reads what is there; false once the server has closed the connection.
bool drain(int fd, size_t* bytes = nullptr) {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      if (bytes) *bytes += static_cast<size_t>(n);
      continue;
    }
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

struct Served {
  HttpLimits limits;
  uint16_t port = test::free_loopback_port();
  std::vector<uint64_t> later;
  std::unique_ptr<HttpServer> server;
  explicit Served(HttpLimits l) : limits(l) {
    server = make_http_server("127.0.0.1", port, limits, [this](const HttpRequest& r) {
      HttpAnswer a;
      if (r.path == "/stream") {
        a.kind = HttpAnswer::Kind::kStream;
        a.response.content_type = "text/event-stream";
        a.stream = std::make_unique<Endless>();
      } else if (r.path == "/later") {
        a.kind = HttpAnswer::Kind::kLater;
        a.ticket = 7;
        later.push_back(7);
      } else {
        a.response.body = "now\n";
      }
      return a;
    });
    std::string error;
    EXPECT_TRUE(server->open(error)) << error;
  }
  // Services the server for `seconds`, once a millisecond.
  void run_for(double seconds, const std::function<void()>& each = {}) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    std::string error;
    while (Clock::now() < until) {
      EXPECT_TRUE(server->service(error)) << error;
      if (each) each();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
};

TEST(HttpServer, AStreamGoesOnForAReaderAndAClientThatStopsReadingIsDropped) {
  HttpLimits limits;
  limits.idle_timeout_s = 1;
  Served s(limits);
  const int reader = connect_to(s.port);
  const int stopped = connect_to(s.port, 4096);
  ask(reader, "/stream");
  ask(stopped, "/stream");
  // The stopped client's buffers fill within a second or two; then it
  // moves no byte, and the idle limit lets it go. What the system still
  // held for it comes out when it reads again, and then the end.
  size_t read = 0;
  bool reader_open = true;
  s.run_for(6.0, [&] { reader_open = reader_open && drain(reader, &read); });
  EXPECT_TRUE(reader_open) << "a client that reads is served on";
  EXPECT_GT(read, 1000000u);
  size_t held = 0;
  bool open = true;
  for (int i = 0; i < 100 && open; ++i) {
    open = drain(stopped, &held);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(open) << "a client that stopped reading is dropped";
  EXPECT_LT(held, read);
  ::close(reader);
  ::close(stopped);
}

TEST(HttpServer, NoMoreClientsThanTheLimitAndALaterAnswerReachesItsClient) {
  HttpLimits limits;
  limits.max_connections = 2;
  Served s(limits);
  const int first = connect_to(s.port), second = connect_to(s.port), third = connect_to(s.port);
  ask(first, "/later");
  ask(second, "/stream");
  ask(third, "/");
  size_t third_got = 0;
  s.run_for(0.5, [&] { drain(third, &third_got); });
  EXPECT_EQ(s.later.size(), 1u);
  EXPECT_EQ(s.server->waiting(), 1u);
  EXPECT_EQ(third_got, 0u) << "a third client is not served while two are";

  s.server->answer_later(7, HttpResponse{200, "text/plain", {}, "drawn\n"});
  std::string got;
  s.run_for(0.5, [&] {
    char buf[4096];
    const ssize_t n = ::recv(first, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) got.append(buf, static_cast<size_t>(n));
  });
  EXPECT_EQ(got.rfind("HTTP/1.1 200", 0), 0u) << got;
  EXPECT_NE(got.find("drawn\n"), std::string::npos);
  EXPECT_EQ(s.server->waiting(), 0u);
  // Once one goes, the third is served.
  ::close(second);
  s.run_for(0.5, [&] { drain(third, &third_got); });
  EXPECT_GT(third_got, 0u);
  ::close(first);
  ::close(third);
}

}  // namespace
}  // namespace kvr
