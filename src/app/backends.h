// SPDX-License-Identifier: MIT

// The platform backends of the kvr program, as the options choose them: the
// clock, the display, the board (the emulated one, driven by the rig
// simulator or idle, or the rig PC's I/O ports), the CMOS bytes and the
// printer.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/options.h"
#include "operator/instrument.h"
#include "platform/clock.h"
#include "platform/cmos_bytes.h"
#include "platform/display.h"
#include "platform/io_ports.h"
#include "platform/printer_port.h"
#include "platform/scripted_printer.h"
#include "sim/emulated_pm515.h"
#include "sim/persistent_rig.h"

namespace kvr {

struct Backends {
  std::unique_ptr<Clock> clock;
  std::unique_ptr<Display> display;
  std::unique_ptr<sim::EmulatedPm515> sim_board;  // null on the board's ports
  std::unique_ptr<sim::PersistentRig> rig;        // null unless the rig simulator drives the emulated board
  std::unique_ptr<IoPorts> real_ports;            // null on the emulated board
  std::unique_ptr<CmosBytes> cmos;
  std::unique_ptr<PrinterPort> printer_device;
  std::unique_ptr<ScriptedPrinter> printer;  // around the device, as a script sets it

  IoPorts& ports() { return sim_board ? static_cast<IoPorts&>(*sim_board) : *real_ports; }
  // What the instrument runs on, in the working directory.
  Platform platform(std::optional<int32_t> master_code);
  // The rig outlives the instrument's computer: its state is kept whenever
  // the program ends, however it ends.
  void save_rig();
};

// Opens every backend but the printer, in this order: the clock, the
// display, the board (a rig simulator tells on stderr what it starts
// from), the CMOS bytes. On failure returns false with one line in `error`.
bool open_backends(const Options& opt, const sim::RigConfig& rig_config, Backends& out, std::string& error);

// The printer, once the settings have chosen its device.
void open_printer_backend(const PrinterDevice& device, Backends& out);

}  // namespace kvr
