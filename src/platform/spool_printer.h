// SPDX-License-Identifier: MIT

// "file:PATH", the printer of an instrument that has none at hand: every
// byte the strobe hands over is appended to the file at once, and the file
// is flushed to disk at the end of every report and dump (the first time
// with its directory, which the open may have added it to), so that a power
// cut loses no completed report. A file that cannot be opened or written
// reads as a printer that is not ready; where a disk fault (full,
// read-only, failing) refused it in the middle of a report or dump, only
// once that job is over. The bytes it refused are kept and go out first
// when it takes bytes again.
#pragma once

#include <filesystem>
#include <ostream>
#include <vector>

#include "platform/files.h"
#include "platform/printer_port.h"

namespace kvr {

class SpoolPrinter : public StrobedPrinter {
 public:
  SpoolPrinter(std::filesystem::path path, std::ostream& diagnostics);

  uint8_t read_status() override;
  void end_of_job() override;

 protected:
  void take(uint8_t byte) override;

 private:
  bool open();
  // Writes the bytes that wait; false while the file refuses them.
  bool write_waiting();

  std::filesystem::path path_;
  DeviceTrouble trouble_;
  File file_;
  bool directory_flushed_ = false;  // since the file was opened
  bool in_job_ = false;             // bytes taken since the last end of a job
  std::vector<uint8_t> waiting_;
};

}  // namespace kvr
