// SPDX-License-Identifier: MIT

// The world a monkey plays in: a throwaway working directory holding a demo
// instrument on the simulated rig (parameters, calibration, the history of
// the hole drilled so far, the CMOS positions and password, an installed
// program and drive a: with an upgrade on it), the rig and its board, the
// clock, the printer and the medium. They outlive the runs of the
// instrument, as the rig and the room outlive the instrument's computer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "platform/display.h"
#include "platform/drive.h"
#include "platform/printer_port.h"
#include "platform/scripted_printer.h"
#include "platform/spool_printer.h"
#include "platform/virtual_clock.h"
#include "sim/emulated_pm515.h"
#include "sim/rig_model.h"
#include "support/monkey/monkey.h"
#include "support/run_kvr.h"

namespace kvr::monkey {

// The printer as the instrument sees it, counting the reports and dumps it
// finished.
class CountingPrinter : public PrinterPort {
 public:
  explicit CountingPrinter(PrinterPort& inner) : inner_(inner) {}
  void write_data(uint8_t byte) override { inner_.write_data(byte); }
  uint8_t read_status() override { return inner_.read_status(); }
  void write_control(uint8_t lines) override { inner_.write_control(lines); }
  void end_of_job() override {
    ++jobs;
    inner_.end_of_job();
  }
  long jobs = 0;

 private:
  PrinterPort& inner_;
};

// A small program for this machine (the running program's own ELF header,
// one loadable segment over the whole file, then `mark` bytes), as the
// upgrade takes it; `cut`: its segment runs past the file's end, as in a
// copy cut off on its way to the medium.
std::vector<uint8_t> small_program(uint8_t mark, bool cut = false);

struct World {
  explicit World(const WorldSetup& setup);

  std::filesystem::path dir() const { return tmp.path(); }
  std::filesystem::path medium_dir() const { return tmp.path() / "a"; }

  WorldSetup setup;
  test::TempDir tmp{test::in_memory_temp_base()};
  VirtualClock clock;
  sim::EmulatedPm515 board;
  sim::RigModel rig;
  std::unique_ptr<Display> display;
  std::unique_ptr<SpoolPrinter> spool;
  std::unique_ptr<ScriptedPrinter> scripted;
  std::unique_ptr<CountingPrinter> printer;
  Drive::Medium medium = Drive::Medium::kIn;
  std::optional<uint64_t> capacity;

  long passes = 0;
  bool printer_ready = true;
  long printer_back_at = -1;  // pass at which the printer is ready again; −1 never
  long printer_ready_since = 0;
  std::array<long, 16> adc_back_at{};  // pass at which a held channel goes back to the rig; 0 never
};

}  // namespace kvr::monkey
