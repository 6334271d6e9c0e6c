// SPDX-License-Identifier: MIT

#include "sim/persistent_rig.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kvr::sim {
namespace {

// The most pulses the board's 16-bit counters carry between two readings
// with room to spare (about 8 m of hook travel on the demo drum). A larger
// difference means the instrument's stored counter does not belong to this
// rig (its CMOS was replaced, say): it is then left alone.
constexpr int64_t kMaxTakeUp = 30000;

}  // namespace

PersistentRig::PersistentRig(EmulatedPm515& board, const RigConfig& fresh, const std::filesystem::path& dir)
    : rig_(board, fresh), file_(dir / RigStateFile::kFileName) {
  switch (file_.restore(rig_)) {
    case RigStateFile::Found::kRestored:
      restored_ = true;
      break;
    case RigStateFile::Found::kDamaged: {
      char line[160];
      std::snprintf(line, sizeof line, "%s holds no usable rig state: the simulated rig starts afresh at %.1f m",
                    RigStateFile::kFileName, fresh.start_depth_m);
      start_note_ = line;
      break;
    }
    case RigStateFile::Found::kMissing:
      break;
  }
  next_save_s_ = std::floor(rig_.truth().time_s / kSaveEvery_s) * kSaveEvery_s + kSaveEvery_s;
}

void PersistentRig::pass(double t_s, int32_t instrument_HHH) {
  if (first_pass_) {
    first_pass_ = false;
    const int64_t gap = rig_.truth().encoder_count - instrument_HHH;
    if (restored_ && std::llabs(gap) <= kMaxTakeUp) {
      rig_.counter_holds(instrument_HHH);
    } else if (restored_) {
      std::fprintf(stderr,
                   "kvr: the instrument's hook counter (%d) does not belong to the saved rig (encoder %lld): "
                   "the hook heights differ until the operator sets it\n",
                   instrument_HHH, static_cast<long long>(rig_.truth().encoder_count));
    }
  }
  rig_.advance_to(t_s);
  if (rig_.truth().time_s >= next_save_s_) {
    save(false);
    next_save_s_ = std::floor(rig_.truth().time_s / kSaveEvery_s) * kSaveEvery_s + kSaveEvery_s;
  }
}

void PersistentRig::save_now() { save(true); }

void PersistentRig::save(bool flush) {
  if (file_.save(rig_, flush)) {
    failing_ = false;
    return;
  }
  // Once per failure episode: the rig runs on, and the next save tries again.
  if (!failing_) std::fprintf(stderr, "kvr: the simulated rig's state is not saved: %s\n", file_.error().c_str());
  failing_ = true;
}

}  // namespace kvr::sim
