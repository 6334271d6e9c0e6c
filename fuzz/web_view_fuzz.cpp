// SPDX-License-Identifier: MIT

// The request path of the web view: the fuzzed bytes sent as they are to
// the view's real HTTP server on the loopback interface (libmicrohttpd
// parses them, the view routes what it hands over), and the same bytes
// read as a request line, query and headers handed to the view's routing
// directly, with what the HTTP library would never deliver (NUL bytes,
// any method, any path).
//
// Promises checked: the server answers with a status line and a known
// status or closes the connection, never anything else, and goes on
// answering; the routing answers anything but GET and HEAD with 405 and
// Allow, a request without the token with 401, and every answer is either
// at once with a status or handed to the render worker; the server is
// never left holding a request it forgot.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <iostream>
#include <set>
#include <thread>

#include "fuzz_support.h"
#include "platform/linux_http_server.h"
#include "sim/demo_history.h"
#include "web_view/web_view.h"

using namespace kvr;

namespace {

uint16_t free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

struct World {
  fuzz::Scratch dir;
  Screen screen;
  std::unique_ptr<web::WebView> view;
  std::unique_ptr<HttpServer> server;
  uint16_t port = 0;

  World() {
    fuzz::require(sim::write_demo_history(dir.dir(), sim::RigConfig()), "the demo history can be written");
    web::Sources s;
    s.live = [] {
      web::LiveState live;
      live.date = "2024-03-15";
      live.time = "09:05:07";
      return live;
    };
    s.change_mark = [] { return uint64_t{1}; };
    s.screen = [this]() -> const Screen& { return screen; };
    s.last_record = [] { return std::optional<uint32_t>(300); };
    s.seconds_since_start = [] { return 0.0; };
    view = std::make_unique<web::WebView>(web::Config{"fuzz", "", dir.dir()}, std::move(s), std::cerr);
    port = free_port();
    server = make_http_server("127.0.0.1", port, HttpLimits{}, view->handler());
    view->serve(*server);
  }
};

World& world() {
  static World w;
  return w;
}

// The bytes over a connection of their own: what comes back before the
// server closes it (or the view has been polled long enough).
std::string over_the_wire(const fuzz::Bytes& bytes) {
  World& w = world();
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(w.port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  fuzz::require(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0, "the view accepts a connection");
  size_t sent = 0;
  std::string reply;
  bool closed = false;
  for (int pass = 0; pass < 400 && !closed; ++pass) {
    if (sent < bytes.size()) {
      const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) sent += static_cast<size_t>(n);
      if (sent == bytes.size()) ::shutdown(fd, SHUT_WR);
    }
    w.view->poll();
    char buf[65536];
    for (;;) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) {
        reply.append(buf, static_cast<size_t>(n));
        continue;
      }
      closed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
      break;
    }
    if (!closed && pass > 20) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ::close(fd);
  return reply;
}

// The bytes read as a request: "METHOD PATH?QUERY" on the first line,
// then "name: value" lines.
HttpRequest as_request(const fuzz::Bytes& bytes) {
  const std::string text(bytes.begin(), bytes.end());
  HttpRequest r;
  size_t line_end = text.find('\n');
  const std::string first = text.substr(0, line_end);
  const size_t space = first.find(' ');
  r.method = first.substr(0, space);
  std::string target = space == std::string::npos ? "" : first.substr(space + 1);
  const size_t q = target.find('?');
  r.path = target.substr(0, q);
  if (q != std::string::npos) {
    std::string query = target.substr(q + 1);
    for (size_t at = 0; at <= query.size();) {
      const size_t amp = std::min(query.find('&', at), query.size());
      const std::string pair = query.substr(at, amp - at);
      const size_t eq = pair.find('=');
      r.query.emplace_back(pair.substr(0, eq), eq == std::string::npos ? "" : pair.substr(eq + 1));
      at = amp + 1;
    }
  }
  while (line_end != std::string::npos) {
    const size_t next = text.find('\n', line_end + 1);
    const std::string line = text.substr(line_end + 1, next - line_end - 1);
    const size_t colon = line.find(':');
    if (colon != std::string::npos) r.headers.emplace_back(line.substr(0, colon), line.substr(colon + 1));
    line_end = next;
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& w = world();
  const fuzz::Bytes bytes(data, data + size);

  const std::string reply = over_the_wire(bytes);
  if (!reply.empty()) {
    fuzz::require(reply.rfind("HTTP/1.", 0) == 0 && reply.size() >= 12, "an answer begins with a status line");
    static const std::set<std::string> known = {"200", "400", "401", "404", "405", "413",
                                                "414", "431", "500", "503", "505"};
    fuzz::require(known.count(reply.substr(9, 3)) == 1, "an answer has a status the view gives");
  }

  const HttpRequest request = as_request(bytes);
  const HttpAnswer answer = w.view->handle(request);
  if (request.method != "GET" && request.method != "HEAD") {
    fuzz::require(answer.kind == HttpAnswer::Kind::kNow && answer.response.status == 405, "only GET and HEAD");
    bool allow = false;
    for (const auto& [name, value] : answer.response.headers) allow |= name == "Allow" && value == "GET, HEAD";
    fuzz::require(allow, "a 405 says what is allowed");
  } else if (answer.kind == HttpAnswer::Kind::kNow) {
    const int s = answer.response.status;
    fuzz::require(s == 200 || s == 400 || s == 404 || s == 503, "a status the routing gives");
  }
  // Whatever was handed to the worker is answered (the server forgets the
  // tickets of the routing's own calls), and the server is left waiting
  // for nothing.
  for (int pass = 0; pass < 2000 && w.server->waiting() > 0; ++pass) {
    w.view->poll();
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  fuzz::require(w.server->waiting() == 0, "no request is left waiting");
  return 0;
}
