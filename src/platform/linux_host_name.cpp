// SPDX-License-Identifier: MIT

#include <unistd.h>

#include "platform/host_name.h"

namespace kvr {

// Returns the machine's host name, or an empty string on failure.
std::string host_name() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace kvr
