// SPDX-License-Identifier: MIT

// A TCP socket listening on an address of this computer, for the servers
// of the instrument's outward faces (the WITS feed, the live view): the
// first address the name gives that can be bound, non-blocking and closed
// on exec.
#pragma once

#include <cstdint>
#include <string>

namespace kvr {

// The listening socket's descriptor, or -1 with the system's reason in
// `reason` (the name that does not resolve, the port that is taken).
int listen_on(const std::string& address, uint16_t port, int backlog, std::string& reason);

}  // namespace kvr
