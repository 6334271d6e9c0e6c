// SPDX-License-Identifier: MIT

// The web view's way out: an HTTP server driven from the poll pass. It
// never waits: each service() does what the sockets allow at once (accept,
// read, parse, write) and hands every complete request to the handler, in
// the pass. A request whose answer takes long (a drawing, an export) is
// answered later, when its bytes are ready; one that streams (server-sent
// events) takes its bytes from a source as the client reads them, so that
// a client that stops reading holds nothing but its own socket buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvr {

struct HttpRequest {
  std::string method;                                        // as sent: GET, HEAD, POST …
  std::string path;                                          // decoded, without the query
  std::vector<std::pair<std::string, std::string>> query;    // decoded arguments, in order
  std::vector<std::pair<std::string, std::string>> headers;  // names as sent

  // The first argument or header of that name (headers: any case).
  std::optional<std::string> argument(std::string_view name) const;
  std::optional<std::string> header(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::string content_type = "text/plain; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// The bytes of a streamed response, taken as the client can take them.
class HttpStream {
 public:
  virtual ~HttpStream() = default;
  // At most `room` bytes to send now into `out` (nothing yet: leave it
  // empty). False when the stream has ended.
  virtual bool next(std::string& out, size_t room) = 0;
};

// What the handler makes of a request.
struct HttpAnswer {
  enum class Kind { kNow, kStream, kLater };
  Kind kind = Kind::kNow;
  HttpResponse response;  // kNow; for kStream its status, type and headers
  std::unique_ptr<HttpStream> stream;
  uint64_t ticket = 0;  // kLater: the response comes with answer_later(ticket, …)
};

struct HttpLimits {
  unsigned max_connections = 32;     // at once; more are refused at accept
  unsigned per_address = 16;         // at once from one peer address
  unsigned idle_timeout_s = 15;      // a connection that moves no byte for so long is closed
  size_t request_bytes = 16 * 1024;  // request line and headers; more is refused
  // What the system buffers for a client; one that stops reading fills it
  // soon, moves no byte any more, and is let go after the idle time.
  int send_buffer_bytes = 64 * 1024;
};

class HttpServer {
 public:
  using Handler = std::function<HttpAnswer(const HttpRequest&)>;
  virtual ~HttpServer() = default;

  // Listens; false with one line in `error` saying what failed and why.
  virtual bool open(std::string& error) = 0;
  virtual bool is_open() const = 0;
  // The server's pending work, without waiting. False when the server
  // itself failed; it is then closed and `error` says why.
  virtual bool service(std::string& error) = 0;
  // The answer of a request answered kLater (a ticket whose client has
  // gone is forgotten).
  virtual void answer_later(uint64_t ticket, HttpResponse response) = 0;
  // Requests waiting for answer_later (their clients still connected or not).
  virtual size_t waiting() const = 0;
  virtual void close() = 0;

  // Told one line about a peer worth an installer's notice.
  std::function<void(const std::string&)> notice;
};

}  // namespace kvr
