// SPDX-License-Identifier: MIT

#include "app/demo_workdir.h"

#include <cstdio>
#include <filesystem>

#include "platform/file_cmos.h"
#include "platform/files.h"
#include "sim/demo_history.h"
#include "sim/demo_setup.h"
#include "sim/emulated_pm515.h"
#include "sim/rig_state_file.h"

namespace kvr {

std::string prepare_demo_workdir(const sim::RigConfig& config) {
  for (const char* f : {"system.dat", "JCBM.dat", "cmos.bin", "hsdata.dat", sim::RigStateFile::kFileName})
    if (std::filesystem::exists(f)) return "the working directory already holds instrument files; use an empty one";
  if (!sim::write_demo_setup(std::filesystem::current_path(), config) ||
      !sim::write_demo_history(std::filesystem::current_path(), config))
    return "cannot write the instrument's files here";
  // The CMOS bytes are written whole, like the other small files, so that a
  // cut leaves either no "cmos.bin" or the complete one.
  sim::EmulatedPm515 board;
  const sim::RigModel rig(board, config);
  sim::RigStateFile rig_state(sim::RigStateFile::kFileName);
  if (!rig_state.save(rig, true)) return rig_state.error();
  if (!FileCmos::write_new("cmos.bin", sim::demo_cmos_bytes(rig.instrument_start())))
    return "cannot write cmos.bin here";
  std::fputs(
      "kvr: demo instrument files written (system.dat, JCBM.dat, xzload.dat, cmos.bin, hsdata.dat, hsstop.dat, "
      "rigsim.dat)\n",
      stderr);
  return "";
}

}  // namespace kvr
