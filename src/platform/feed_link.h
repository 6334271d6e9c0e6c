// SPDX-License-Identifier: MIT

// The way out of the real-time feed: a listening socket that serves every
// client connected to it, or a serial line. Nothing here ever waits: the
// feed is driven from the poll pass, and a peer that stops reading must
// never slow the sampling down.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kvr {

// A trouble of a link that may come many times a second: a client refused
// because the link serves its most already (a storm of connections), a
// packet left out because the line does not take them fast enough.
enum class LinkTrouble { kClientRefused, kPacketLeftOut };
inline constexpr size_t kLinkTroubleKinds = 2;

class FeedLink {
 public:
  virtual ~FeedLink() = default;

  // Opens the link (again, after a failure). False with one line in
  // `error` saying what failed and why.
  virtual bool open(std::string& error) = 0;
  virtual bool is_open() const = 0;
  // Queues one whole packet for every peer and writes what can be written
  // at once. A peer whose queue would pass the link's bound is let go
  // (TCP) or the packet is left out (serial): whole packets or nothing.
  virtual void send(std::string_view packet) = 0;
  // The link's own pending work, without waiting: clients accepted,
  // queued bytes written, peers that left let go. False when the link
  // itself failed; it is then closed and `error` says why.
  virtual bool service(std::string& error) = 0;
  virtual void close() = 0;

  // Told one line about a peer worth an installer's notice (a client
  // dropped for not reading).
  std::function<void(const std::string&)> notice;
  // Told of every single occurrence of a trouble that may recur many times
  // a second, with one line naming it; its receiver tells them by the
  // episode.
  std::function<void(LinkTrouble, const std::string&)> trouble;
};

}  // namespace kvr
