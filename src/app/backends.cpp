// SPDX-License-Identifier: MIT

#include "app/backends.h"

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "platform/file_cmos.h"
#include "platform/linux_ports.h"
#include "platform/nvram_cmos.h"
#include "platform/system_clock.h"
#include "platform/virtual_clock.h"

namespace kvr {

// Builds the clock, display, board and CMOS bytes that the options select, then hands them to the
// instrument as one Platform. Ownership stays with Backends. The pointers are dereferenced here,
// so open_backends must have succeeded first, and the printer pointer is null until
// open_printer_backend has run.
Platform Backends::platform(std::optional<int32_t> master_code) {
  return Platform{*clock, *display, ports(), *cmos, std::filesystem::current_path(), master_code, printer.get()};
}

void Backends::save_rig() {
  // Without a simulated rig there is nothing to keep, so this may be called on every way out of
  // the program.
  if (rig) rig->save_now();
}

bool open_backends(const Options& opt, const sim::RigConfig& rig_config, Backends& out, std::string& error) {
  if (opt.clock == "virtual") {
    // With no start time given, the virtual clock begins at the system clock's current time.
    out.clock = std::make_unique<VirtualClock>(opt.start ? *opt.start : SystemClock().now());
  } else {
    out.clock = std::make_unique<SystemClock>();
  }

  out.display = make_display(opt.display, error, opt.fullscreen);
  if (!out.display) {
    error += "; use --display headless where no display exists";
    return false;
  }

  if (opt.board == "sim") {
    out.sim_board = std::make_unique<sim::EmulatedPm515>();
    if (opt.rig == "drilling") {
      out.rig = std::make_unique<sim::PersistentRig>(*out.sim_board, rig_config, std::filesystem::current_path());
      if (!out.rig->start_note().empty()) std::fprintf(stderr, "kvr: %s\n", out.rig->start_note().c_str());
    }
  } else {
    out.real_ports = open_linux_ports(0x100, 12, &error);
    if (!out.real_ports) return false;
  }

  if (opt.cmos == "nvram") {
    out.cmos = NvramCmos::open("/dev/nvram", &error);
  } else {
    out.cmos = FileCmos::open("cmos.bin", &error);
  }
  // A null store means the open failed, with its reason in `error`; whatever was opened earlier
  // stays in `out`.
  return out.cmos != nullptr;
}

void open_printer_backend(const PrinterDevice& device, Backends& out) {
  // The device comes first because the wrapper is built on it.
  out.printer_device = open_printer(device, std::cerr);
  out.printer = std::make_unique<ScriptedPrinter>(*out.printer_device);
}

}  // namespace kvr
