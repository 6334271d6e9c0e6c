// SPDX-License-Identifier: MIT

#include "platform/linux_tcp_client.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kvr {
namespace {

// Resolves a host to a list of addresses, tries them in turn until one accepts, and hands the
// socket to an object that closes it when destroyed. The connection is begun in non-blocking mode
// so that the wait can be bounded; connection failures travel as errno values and become one line
// of text once the list is used up.
class Connection : public TcpConnection {
 public:
  explicit Connection(int fd) : fd_(fd) {}
  ~Connection() override { ::close(fd_); }

  long read(char* out, size_t len, std::string& error) override {
    for (;;) {
      const ssize_t n = ::recv(fd_, out, len, 0);
      if (n >= 0) return static_cast<long>(n);
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      return -1;
    }
  }

 private:
  int fd_;
};

// Connects fd to a within timeout_ms. 0 or the reason.
int connect_within(int fd, const addrinfo* a, int timeout_ms) {
  const int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int err = 0;
  if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
    err = errno;
    if (err == EINPROGRESS) {
      // The handshake goes on in the background. The socket turns writable when it fails as well
      // as when it succeeds, so SO_ERROR has to tell which.
      pollfd p{fd, POLLOUT, 0};
      const int ready = ::poll(&p, 1, timeout_ms);
      socklen_t len = sizeof err;
      if (ready <= 0) {
        err = ready == 0 ? ETIMEDOUT : errno;
      } else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) {
        err = errno;
      }
    }
  }
  // Connection::read() needs the blocking mode back: otherwise recv would give EAGAIN whenever no
  // data had arrived yet, and read() would report that as an error.
  fcntl(fd, F_SETFL, flags);
  return err;
}

}  // namespace

std::unique_ptr<TcpConnection> connect_tcp(const std::string& host, uint16_t port, double timeout_s,
                                           std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
    error = "cannot find " + host + ": " + gai_strerror(rc);
    return nullptr;
  }
  int last = ECONNREFUSED;
  std::unique_ptr<TcpConnection> conn;
  for (addrinfo* a = found; a && !conn; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      last = errno;
      continue;
    }
    last = connect_within(fd, a, static_cast<int>(timeout_s * 1000.0));
    if (last == 0) {
      conn = std::make_unique<Connection>(fd);
    } else {
      ::close(fd);
    }
  }
  freeaddrinfo(found);
  if (!conn) error = "cannot connect to " + host + " port " + service + ": " + std::strerror(last);
  return conn;
}

}  // namespace kvr
