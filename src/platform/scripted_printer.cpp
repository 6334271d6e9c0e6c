// SPDX-License-Identifier: MIT

#include "platform/scripted_printer.h"

namespace kvr {

// Passes writes on to the device but answers status reads by the scripted mode, with write_control
// counting down the bytes left before a busy status shows.
void ScriptedPrinter::set(Mode mode, long after_bytes) {
  mode_ = mode;
  busy_after_ = mode == Mode::kBusy ? after_bytes : 0;
}

uint8_t ScriptedPrinter::read_status() {
  const uint8_t device = device_.read_status();
  switch (mode_) {
    case Mode::kReady:
      return device;
    case Mode::kBusy:
      return busy_after_ > 0 ? device : static_cast<uint8_t>(device & ~printer_status::kNotBusy);
    case Mode::kAbsent:
      break;
  }
  return printer_status::kNone;
}

void ScriptedPrinter::write_control(uint8_t lines) {
  // Only busy mode sets a nonzero count: after set(kBusy, 2), two ended strobes bring it to 0.
  if (strobe_.ends(lines) && busy_after_ > 0) --busy_after_;
  device_.write_control(lines);
}

}  // namespace kvr
