// SPDX-License-Identifier: MIT

// The real-time feed on a serial line (/dev/ttyS0, a USB adapter): raw,
// 8 data bits, no parity, one stop bit, no flow control, input ignored.
// Writes never wait; the bytes the line has not taken yet wait in a
// bounded queue, and a packet that would pass the bound is left out whole.
// A line that reports an error (an adapter unplugged) fails the link.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/feed_link.h"

namespace kvr {

// `baud` is one of 1200 … 115200.
std::unique_ptr<FeedLink> make_serial_feed(std::string device, int baud, size_t queue_bytes = 8 * 1024);

}  // namespace kvr
