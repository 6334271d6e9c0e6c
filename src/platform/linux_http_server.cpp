// SPDX-License-Identifier: MIT

#include "platform/linux_http_server.h"

#include <microhttpd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "platform/linux_listen_socket.h"

namespace kvr {
namespace {

// What MHD keeps for a request of ours between its calls.
struct Exchange {
  bool answered = false;
  uint64_t ticket = 0;
  MHD_Connection* connection = nullptr;
  std::optional<HttpResponse> later;  // the deferred answer, once it came
};

// MHD copies the body, so `r` may go away as soon as this returns; the const_cast only satisfies
// the C signature.
MHD_Response* make_response(const HttpResponse& r) {
  MHD_Response* m =
      MHD_create_response_from_buffer(r.body.size(), const_cast<char*>(r.body.data()), MHD_RESPMEM_MUST_COPY);
  return m;
}

void add_headers(MHD_Response* m, const HttpResponse& r) {
  MHD_add_response_header(m, MHD_HTTP_HEADER_CONTENT_TYPE, r.content_type.c_str());
  for (const auto& [name, value] : r.headers) MHD_add_response_header(m, name.c_str(), value.c_str());
}

// Destroying the response gives up only our reference; a queued one lives on until MHD has sent
// it. MHD_NO makes MHD drop the connection.
MHD_Result queue(MHD_Connection* c, const HttpResponse& r) {
  MHD_Response* m = make_response(r);
  if (!m) return MHD_NO;
  add_headers(m, r);
  const MHD_Result ok = MHD_queue_response(c, static_cast<unsigned>(r.status), m);
  MHD_destroy_response(m);
  return ok;
}

// MHD calls this whenever it has room for more of the body, at most `max` bytes at a time. The
// stream ends when next() returns false.
ssize_t read_stream(void* cls, uint64_t, char* buf, size_t max) {
  auto* stream = static_cast<HttpStream*>(cls);
  std::string out;
  if (!stream->next(out, max)) return MHD_CONTENT_READER_END_OF_STREAM;
  const size_t n = std::min(out.size(), max);
  std::memcpy(buf, out.data(), n);
  return static_cast<ssize_t>(n);
}

void free_stream(void* cls) { delete static_cast<HttpStream*>(cls); }

// Called once per query argument or header. Repeated names stay separate entries, and an argument
// without a value, as in "?a", becomes "a" with an empty string.
MHD_Result collect(void* cls, MHD_ValueKind, const char* key, const char* value) {
  auto* into = static_cast<std::vector<std::pair<std::string, std::string>>*>(cls);
  into->emplace_back(key ? key : "", value ? value : "");
  return MHD_YES;
}

// MHD is started without a thread of its own, so its callbacks run inside service(), on the
// caller's thread, and nothing moves unless service() is called regularly. waiting_ has no lock:
// service(), answer_later() and close() belong on one thread. It points to the Exchange of each
// suspended request but does not own it; on_completed deletes it.
class LinuxHttpServer : public HttpServer {
 public:
  LinuxHttpServer(std::string address, uint16_t port, HttpLimits limits, Handler handler)
      : address_(std::move(address)), port_(port), limits_(limits), handler_(std::move(handler)) {}
  ~LinuxHttpServer() override { close(); }

  bool open(std::string& error) override {
    // Makes a repeated open start afresh, since the previous socket would still hold the port.
    close();
    if (!listen_socket(error)) return false;
    // The options travel as C variable arguments, so each value must have exactly the type MHD
    // reads for its option, and MHD_OPTION_END must close the list.
    daemon_ = MHD_start_daemon(MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr, nullptr,
                               &LinuxHttpServer::on_request, this, MHD_OPTION_LISTEN_SOCKET, listen_fd_,
                               MHD_OPTION_CONNECTION_LIMIT, limits_.max_connections, MHD_OPTION_PER_IP_CONNECTION_LIMIT,
                               limits_.per_address, MHD_OPTION_CONNECTION_TIMEOUT, limits_.idle_timeout_s,
                               MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits_.request_bytes, MHD_OPTION_NOTIFY_COMPLETED,
                               &LinuxHttpServer::on_completed, this, MHD_OPTION_END);
    if (!daemon_) {
      error = "cannot serve HTTP on " + where() + ": the HTTP library refused to start";
      ::close(listen_fd_);
      listen_fd_ = -1;
      return false;
    }
    return true;
  }

  bool is_open() const override { return daemon_ != nullptr; }

  bool service(std::string& error) override {
    // A server that is not open has nothing to do, which is no failure. After a failed run it is
    // closed, and the caller has to open() it again.
    if (!daemon_) return true;
    if (MHD_run(daemon_) != MHD_YES) {
      error = "the HTTP server on " + where() + " failed";
      close();
      return false;
    }
    return true;
  }

  void answer_later(uint64_t ticket, HttpResponse response) override {
    const auto it = waiting_.find(ticket);
    // A ticket that is no longer waiting is ignored, for example after close() has emptied the
    // map.
    if (it == waiting_.end()) return;
    Exchange* x = it->second;
    waiting_.erase(it);
    // The answer is stored before the connection is resumed, because on_request looks for it when
    // MHD calls again.
    x->later = std::move(response);
    MHD_resume_connection(x->connection);
  }

  size_t waiting() const override { return waiting_.size(); }

  void close() override {
    if (daemon_) {
      // Suspended connections are resumed before the daemon goes.
      for (auto& [ticket, x] : waiting_) MHD_resume_connection(x->connection);
      // Emptied before the stop, during which on_completed runs for the remaining requests and
      // deletes their Exchange objects.
      waiting_.clear();
      MHD_stop_daemon(daemon_);
      daemon_ = nullptr;
    }
    if (listen_fd_ >= 0) ::close(listen_fd_);
    listen_fd_ = -1;
  }

 private:
  std::string where() const { return address_ + " port " + std::to_string(port_); }

  bool listen_socket(std::string& error) {
    std::string reason;
    listen_fd_ = listen_on(address_, port_, 64, reason);
    if (listen_fd_ < 0) error = "cannot serve HTTP on " + where() + ": " + reason;
    return listen_fd_ >= 0;
  }

  // MHD calls this several times per request. The first call creates the Exchange and asks the
  // handler; later ones find it through con_cls and either send the deferred answer or discard the
  // body.
  static MHD_Result on_request(void* cls, MHD_Connection* c, const char* url, const char* method, const char*,
                               const char*, size_t* upload_size, void** con_cls) {
    auto* self = static_cast<LinuxHttpServer*>(cls);
    auto* x = static_cast<Exchange*>(*con_cls);
    if (!x) {
      x = new Exchange;
      x->connection = c;
      *con_cls = x;
    }
    // Tested before `answered`, which is also true for a deferred request; the other way round its
    // answer would never be sent.
    if (x->later) {
      // Resumed: the deferred answer is here.
      const MHD_Result ok = queue(c, *x->later);
      x->later.reset();
      return ok;
    }
    if (x->answered) {
      *upload_size = 0;  // a body nobody asked for is read and dropped
      return MHD_YES;
    }
    // Set before the handler runs, so that it is asked only once per request.
    x->answered = true;
    HttpRequest request;
    request.method = method ? method : "";
    request.path = url ? url : "";
    MHD_get_connection_values(c, MHD_GET_ARGUMENT_KIND, collect, &request.query);
    MHD_get_connection_values(c, MHD_HEADER_KIND, collect, &request.headers);
    HttpAnswer answer = self->handler_(request);
    switch (answer.kind) {
      case HttpAnswer::Kind::kNow:
        return queue(c, answer.response);
      case HttpAnswer::Kind::kStream: {
        // Ownership passes to MHD, which calls free_stream once the response's last reference is
        // gone, also if queuing fails. Only when no response could be created must the stream be
        // deleted here.
        HttpStream* stream = answer.stream.release();
        MHD_Response* m = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 4096, read_stream, stream, free_stream);
        if (!m) {
          delete stream;
          return MHD_NO;
        }
        add_headers(m, answer.response);
        const MHD_Result ok = MHD_queue_response(c, static_cast<unsigned>(answer.response.status), m);
        MHD_destroy_response(m);
        return ok;
      }
      case HttpAnswer::Kind::kLater:
        x->ticket = answer.ticket;
        // Registered first, then suspended: MHD leaves the connection alone until answer_later or
        // close resumes it.
        self->waiting_[answer.ticket] = x;
        MHD_suspend_connection(c);
        return MHD_YES;
    }
    return MHD_NO;
  }

  static void on_connection(void* cls, MHD_Connection* c, void**, MHD_ConnectionNotificationCode code) {
    if (code != MHD_CONNECTION_NOTIFY_STARTED) return;
    const auto* self = static_cast<LinuxHttpServer*>(cls);
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (info)
      setsockopt(info->connect_fd, SOL_SOCKET, SO_SNDBUF, &self->limits_.send_buffer_bytes,
                 sizeof self->limits_.send_buffer_bytes);
  }

  static void on_completed(void* cls, MHD_Connection*, void** con_cls, MHD_RequestTerminationCode) {
    auto* self = static_cast<LinuxHttpServer*>(cls);
    auto* x = static_cast<Exchange*>(*con_cls);
    if (!x) return;
    const auto it = self->waiting_.find(x->ticket);
    // The pointer is compared too, because a request that was never deferred still has ticket 0
    // and must not remove another request's entry.
    if (it != self->waiting_.end() && it->second == x) self->waiting_.erase(it);
    delete x;
    *con_cls = nullptr;
  }

  std::string address_;
  uint16_t port_;
  HttpLimits limits_;
  Handler handler_;
  int listen_fd_ = -1;
  MHD_Daemon* daemon_ = nullptr;
  std::map<uint64_t, Exchange*> waiting_;
};

}  // namespace

std::unique_ptr<HttpServer> make_http_server(std::string address, uint16_t port, HttpLimits limits,
                                             HttpServer::Handler handler) {
  return std::make_unique<LinuxHttpServer>(std::move(address), port, limits, std::move(handler));
}

}  // namespace kvr
