// SPDX-License-Identifier: MIT

#include "platform/linux_tcp_feed.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/linux_listen_socket.h"

namespace kvr {
namespace {

std::string peer_name(const sockaddr_storage& sa) {
  char host[INET6_ADDRSTRLEN] = "?";
  uint16_t port = 0;
  if (sa.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&sa);
    inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
    port = ntohs(in->sin_port);
    return std::string(host) + ":" + std::to_string(port);
  }
  if (sa.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&sa);
    inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
    port = ntohs(in6->sin6_port);
  }
  return "[" + std::string(host) + "]:" + std::to_string(port);
}

struct Client {
  int fd = -1;
  std::string name;
  std::string queue;  // bytes not yet taken by the system
};

class TcpFeed : public FeedLink {
 public:
  TcpFeed(std::string address, uint16_t port, TcpFeedLimits limits)
      : address_(std::move(address)), port_(port), limits_(limits) {}
  ~TcpFeed() override { close(); }

  bool open(std::string& error) override {
    close();
    std::string reason;
    listen_fd_ = listen_on(address_, port_, 8, reason);
    if (listen_fd_ < 0) {
      error = "cannot listen on " + address_ + " port " + std::to_string(port_) + ": " + reason;
      return false;
    }
    return true;
  }

  bool is_open() const override { return listen_fd_ >= 0; }

  void send(std::string_view packet) override {
    for (size_t i = 0; i < clients_.size();) {
      Client& c = clients_[i];
      if (c.queue.size() + packet.size() > limits_.queue_bytes) {
        tell("client " + c.name + " dropped: it stopped reading");
        drop(i, /*reset=*/true);
        continue;
      }
      c.queue.append(packet);
      if (!flush(c)) {
        drop(i, false);
        continue;
      }
      ++i;
    }
  }

  bool service(std::string& error) override {
    if (listen_fd_ < 0) return true;
    fds_.resize(clients_.size() + 1);
    fds_[0] = {listen_fd_, POLLIN, 0};
    for (size_t i = 0; i < clients_.size(); ++i)
      fds_[i + 1] = {clients_[i].fd, static_cast<short>(POLLIN | (clients_[i].queue.empty() ? 0 : POLLOUT)), 0};
    const int ready = ::poll(fds_.data(), fds_.size(), 0);
    if (ready < 0) {
      if (errno == EINTR) return true;
      return fail(error, "cannot watch the clients", errno);
    }
    if (ready == 0) return true;
    // Clients first (from the back, so that dropping one keeps the others'
    // indices), then newcomers: a newcomer's queue starts empty, so it
    // begins with the next whole packet.
    for (size_t i = clients_.size(); i-- > 0;) {
      const short ev = fds_[i + 1].revents;
      if (ev == 0) continue;
      if ((ev & (POLLIN | POLLERR | POLLHUP)) && !discard_input(clients_[i])) {
        drop(i, false);
        continue;
      }
      if ((ev & POLLOUT) && !flush(clients_[i])) drop(i, false);
    }
    if (fds_[0].revents & (POLLERR | POLLNVAL)) return fail(error, "the listening socket failed", 0);
    if (fds_[0].revents & POLLIN) accept_newcomers();
    return true;
  }

  void close() override {
    while (!clients_.empty()) drop(clients_.size() - 1, false);
    if (listen_fd_ >= 0) ::close(listen_fd_);
    listen_fd_ = -1;
  }

 private:
  void tell(const std::string& line) {
    if (notice) notice(line);
  }

  bool fail(std::string& error, const std::string& what, int err) {
    error = what + (err ? std::string(": ") + std::strerror(err) : std::string());
    close();
    return false;
  }

  void accept_newcomers() {
    for (;;) {
      sockaddr_storage sa{};
      socklen_t len = sizeof sa;
      const int fd = ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) return;  // none left waiting (or one that gave up meanwhile)
      if (static_cast<int>(clients_.size()) >= limits_.max_clients) {
        if (trouble)
          trouble(LinkTrouble::kClientRefused, "client " + peer_name(sa) + " refused: " +
                                                   std::to_string(limits_.max_clients) + " clients are served already");
        ::close(fd);
        continue;
      }
      setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &limits_.send_buffer_bytes, sizeof limits_.send_buffer_bytes);
      clients_.push_back({fd, peer_name(sa), {}});
    }
  }

  // Writes what the system takes now. False when the client is gone.
  static bool flush(Client& c) {
    while (!c.queue.empty()) {
      const ssize_t n = ::send(c.fd, c.queue.data(), c.queue.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        c.queue.erase(0, static_cast<size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
      }
    }
    return true;
  }

  // Reads and forgets what a client sent, a few kilobytes a pass at most
  // (a client that floods the feed waits on its own full buffer). False
  // when it has gone.
  static bool discard_input(Client& c) {
    char scratch[4096];
    for (int reads = 0; reads < 4; ++reads) {
      const ssize_t n = ::recv(c.fd, scratch, sizeof scratch, MSG_DONTWAIT);
      if (n > 0) continue;
      if (n < 0 && errno == EINTR) continue;
      return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
  }

  // Lets client i go. A reset throws away what the system still holds for
  // it at once, instead of keeping it for a reader that is not reading.
  void drop(size_t i, bool reset) {
    if (reset) {
      linger hard{1, 0};
      setsockopt(clients_[i].fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    ::close(clients_[i].fd);
    clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(i));
  }

  std::string address_;
  uint16_t port_;
  TcpFeedLimits limits_;
  int listen_fd_ = -1;
  std::vector<Client> clients_;
  std::vector<pollfd> fds_;
};

}  // namespace

std::unique_ptr<FeedLink> make_tcp_feed(std::string address, uint16_t port, TcpFeedLimits limits) {
  return std::make_unique<TcpFeed>(std::move(address), port, limits);
}

}  // namespace kvr
