// SPDX-License-Identifier: MIT

// The web view's HTTP server on Linux: libmicrohttpd (Debian's
// libmicrohttpd12) in its external mode, run from the poll pass without
// ever waiting (epoll, looked at with a zero timeout), on a non-blocking
// listening socket of our own. See platform/http_server.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/http_server.h"

namespace kvr {

// A server on `address` (numeric IPv4 or IPv6, or a host name) and `port`
// once opened, handing requests to `handler`.
std::unique_ptr<HttpServer> make_http_server(std::string address, uint16_t port, HttpLimits limits,
                                             HttpServer::Handler handler);

}  // namespace kvr
