// SPDX-License-Identifier: MIT

// A plain TCP connection to a server, for tools that receive a stream (the
// WITS receiving check): connect, then read what arrives, waiting for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kvr {

class TcpConnection {
 public:
  virtual ~TcpConnection() = default;
  // Waits for bytes and reads up to len of them. 0 when the server closed
  // the connection, -1 on an error (with a line in `error`).
  virtual long read(char* out, size_t len, std::string& error) = 0;
};

// Connects to host:port (numeric address or host name), waiting at most
// timeout_s seconds. Null with one line in `error` on failure.
std::unique_ptr<TcpConnection> connect_tcp(const std::string& host, uint16_t port, double timeout_s,
                                           std::string& error);

}  // namespace kvr
