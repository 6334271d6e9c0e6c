// SPDX-License-Identifier: MIT

// The printer of the automation interface: wrapped around whichever
// backend carries the bytes, it reads as the script sets it. "ready" hands
// the device's own status through; "busy" clears the not-busy bit, at once
// or after a number of further bytes (so that a test can stop a report
// half-way); "absent" reads as nothing on the port.
#pragma once

#include <cstdint>

#include "platform/printer_port.h"

namespace kvr {

class ScriptedPrinter : public PrinterPort {
 public:
  enum class Mode { kReady, kBusy, kAbsent };

  explicit ScriptedPrinter(PrinterPort& device) : device_(device) {}

  // after_bytes: bytes the printer still takes before it turns busy.
  void set(Mode mode, long after_bytes = 0);

  void write_data(uint8_t byte) override { device_.write_data(byte); }
  uint8_t read_status() override;
  void write_control(uint8_t lines) override;
  void end_of_job() override { device_.end_of_job(); }

 private:
  PrinterPort& device_;
  Mode mode_ = Mode::kReady;
  long busy_after_ = 0;
  StrobeEdge strobe_;
};

}  // namespace kvr
