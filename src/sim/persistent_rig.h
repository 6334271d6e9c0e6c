// SPDX-License-Identifier: MIT

// The simulated rig of a working directory, across runs of the program: it
// goes on from its saved state ("rigsim.dat") when the directory holds
// one, saves its state as it goes (every second of rig time, and at once
// when the program ends or its power is cut), and takes up the encoder
// where the instrument's hook counter stands, so that the rig and the
// instrument agree however often the program is relaunched.
#pragma once

#include <filesystem>
#include <string>

#include "sim/emulated_pm515.h"
#include "sim/rig_model.h"
#include "sim/rig_state_file.h"

namespace kvr::sim {

class PersistentRig {
 public:
  static constexpr double kSaveEvery_s = 1.0;  // of rig time

  // `fresh` is the rig to start when the directory holds no saved state.
  PersistentRig(EmulatedPm515& board, const RigConfig& fresh, const std::filesystem::path& dir);

  // How the rig started: empty for a new rig or a restored one; a line
  // for the operator when a saved state could not be used.
  const std::string& start_note() const { return start_note_; }
  bool restored() const { return restored_; }

  // Once per poll pass, with the program's time and the instrument's hook
  // counter. The first call after a restore hands the rig the instrument's
  // counter (see RigModel::counter_holds); every call moves the rig on and
  // saves it when the next second of rig time is reached.
  void pass(double t_s, int32_t instrument_HHH);
  // Saves and flushes now: the program ends, or its power is cut (the rig
  // itself goes on existing).
  void save_now();

  const RigModel& model() const { return rig_; }
  // For the conditions a script puts on the rig.
  RigModel& model() { return rig_; }

 private:
  void save(bool flush);

  RigModel rig_;
  RigStateFile file_;
  bool restored_ = false;
  bool first_pass_ = true;
  bool failing_ = false;  // a save failed and the operator has been told
  double next_save_s_ = 0.0;
  std::string start_note_;
};

}  // namespace kvr::sim
