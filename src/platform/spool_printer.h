// "file:PATH", the printer of an instrument that has none at hand: every
// byte the strobe hands over is appended to the file at once, and the file
// is flushed to disk at the end of every report and dump (the first time
// with its directory, which the open may have added it to), so that a power
// cut loses no completed report. A file that cannot be opened or written
// reads as a printer that is not ready; the bytes it refused are kept and
// go out first when it takes bytes again.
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
  std::vector<uint8_t> waiting_;
};

}  // namespace kvr
