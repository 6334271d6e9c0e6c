// SPDX-License-Identifier: MIT

// The failure episode of one store's writes: it begins with a write or
// flush the disk refuses and ends once everything the store kept for it
// has been written. Its beginning is reported on stderr with the file and
// the reason, its end once too; while it lasts the operator sees a standing
// notice (see operator/notices.h).
#pragma once

#include <string>

namespace kvr {

class WriteTrouble {
 public:
  // A write or flush of `file` failed for `reason` (the system's text).
  void failed(const std::string& file, const std::string& reason);
  // Everything kept has been written: the episode, if any, is over.
  void mended();

  bool failing() const { return failing_; }
  // Episodes begun since the store was made.
  int episodes() const { return episodes_; }

 private:
  bool failing_ = false;
  int episodes_ = 0;
  std::string file_;
};

}  // namespace kvr
