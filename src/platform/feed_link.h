// The way out of the real-time feed: a listening socket that serves every
// client connected to it, or a serial line. Nothing here ever waits: the
// feed is driven from the poll pass, and a peer that stops reading must
// never slow the sampling down.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kvr {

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
  // dropped for not reading, packets left out).
  std::function<void(const std::string&)> notice;
  // Told one line naming each client refused because the link serves its
  // most already. A storm of connections calls it for every one, so its
  // receiver tells them by the episode.
  std::function<void(const std::string&)> refused;
};

}  // namespace kvr
