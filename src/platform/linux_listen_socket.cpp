// SPDX-License-Identifier: MIT

#include "platform/linux_listen_socket.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kvr {

// Turns an address and a port into a listening TCP socket by trying the results of getaddrinfo in
// their order until one can be both bound and listened on. The caller owns the descriptor
// returned.
int listen_on(const std::string& address, uint16_t port, int backlog, std::string& reason) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (int rc = getaddrinfo(address.c_str(), service.c_str(), &hints, &found); rc != 0) {
    reason = gai_strerror(rc);
    return -1;
  }
  int listening = -1;
  int last_errno = 0;
  for (addrinfo* a = found; a && listening < 0; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      last_errno = errno;
      continue;
    }
    int one = 1;
    // Lets a restarted program bind its port while connections of the previous run still linger in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, backlog) != 0) {
      // Kept before close, which may change errno; the last address to fail gives the reason.
      last_errno = errno;
      ::close(fd);
      continue;
    }
    listening = fd;
  }
  freeaddrinfo(found);
  if (listening < 0) reason = std::strerror(last_errno);
  return listening;
}

}  // namespace kvr
