// SPDX-License-Identifier: MIT

// The whole instrument on the simulated rig, started in a scratch directory
// on whatever files it holds: headless, on the virtual clock, its CMOS in
// the directory's "cmos.bin". For the fuzz targets that start the program
// on fuzzed files.
#pragma once

#include <filesystem>
#include <memory>

#include "operator/instrument.h"
#include "platform/file_cmos.h"
#include "platform/virtual_clock.h"
#include "sim/emulated_pm515.h"
#include "sim/rig_model.h"

namespace kvr::fuzz {

class InstrumentWorld {
 public:
  explicit InstrumentWorld(const std::filesystem::path& dir);

  // Start-up; true when it ends in the running instrument (not in a halt).
  bool start();
  // The main loop for `passes` passes of the event poll (0.01 s each),
  // then the shut-down.
  void run_for(long passes);

  VirtualClock clock;
  sim::EmulatedPm515 board;
  sim::RigModel rig;
  std::unique_ptr<Display> display;
  std::unique_ptr<FileCmos> cmos;
  std::unique_ptr<Instrument> inst;

 private:
  long stop_after_ = -1;
};

}  // namespace kvr::fuzz
