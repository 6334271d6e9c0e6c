// SPDX-License-Identifier: MIT

// A test's own TCP client of a feed on the loopback interface.
#pragma once

#include <cstdint>
#include <string>

namespace kvr::test {

// A port on 127.0.0.1 that nothing listens on right now.
uint16_t free_loopback_port();

class SocketClient {
 public:
  // Connects to 127.0.0.1:port, trying for up to `patience_s` seconds
  // (the server may not listen yet). receive_buffer > 0 shrinks the
  // socket's receive buffer first (a client that will not read).
  explicit SocketClient(uint16_t port, double patience_s = 10.0, int receive_buffer = 0);
  ~SocketClient();
  SocketClient(const SocketClient&) = delete;
  SocketClient& operator=(const SocketClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // The client's own address as the server sees it: "127.0.0.1:PORT".
  std::string name() const;
  // Reads what has arrived, waiting up to wait_ms for the first byte.
  // Appends to `received`; false once the server closed or reset the
  // connection (`reset` tells which).
  bool read_some(int wait_ms);

  std::string received;
  bool reset = false;

 private:
  int fd_ = -1;
};

}  // namespace kvr::test
