// SPDX-License-Identifier: MIT

// The real-time feed as a TCP server: a non-blocking listening socket and
// every client connected to it, each with a bounded queue of its own. A
// client starts with the next whole packet; a client whose queue passes
// the bound (it stopped reading) is dropped with a reset, never waited
// for. Whatever clients send is read and thrown away.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/feed_link.h"

namespace kvr {

struct TcpFeedLimits {
  // Bytes a client may have waiting in the feed's own queue, on top of
  // what the system buffers for it (its send buffer is held to
  // send_buffer_bytes).
  size_t queue_bytes = 32 * 1024;
  int send_buffer_bytes = 16 * 1024;
  // Clients served at once; one more is refused.
  int max_clients = 8;
};

// A server listening on `address` (a numeric IPv4 or IPv6 address or a
// host name) and `port` once opened.
std::unique_ptr<FeedLink> make_tcp_feed(std::string address, uint16_t port, TcpFeedLimits limits = {});

}  // namespace kvr
