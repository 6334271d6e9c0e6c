// SPDX-License-Identifier: MIT

#include "shared/write_trouble.h"

#include <cstdio>

namespace kvr {

// Reports write trouble once per episode: failed sets failing_, so further failures stay silent
// and uncounted until mended clears it. The first failure's file name is kept for mended's
// message.
void WriteTrouble::failed(const std::string& file, const std::string& reason) {
  if (failing_) return;
  failing_ = true;
  ++episodes_;
  file_ = file;
  std::fprintf(stderr, "kvr: cannot write %s: %s; the data are kept in memory and written again\n", file.c_str(),
               reason.c_str());
  std::fflush(stderr);
}

void WriteTrouble::mended() {
  if (!failing_) return;
  failing_ = false;
  std::fprintf(stderr, "kvr: %s is written again\n", file_.c_str());
  std::fflush(stderr);
}

}  // namespace kvr
