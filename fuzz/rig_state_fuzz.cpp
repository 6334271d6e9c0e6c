// SPDX-License-Identifier: MIT

// "rigsim.dat", the rig simulator's saved state, as the demo reads it at
// start: restored through the rig of the working directory, which then
// takes up the instrument's hook counter and drills on for a minute of
// rig time. The input is one flags byte, the instrument's hook counter
// (4 bytes, little-endian), and then either the file itself (flags bit 0
// clear) or a payload sealed into a whole slot with its CRC (bit 0 set;
// bit 1 the slot), so that the state's own reading is reached as often as
// the file's; with flags bit 2 clear the counter is the rig's own encoder
// count (an instrument that agrees with its rig).
//
// Promises checked: restoring only reads the file; a file without a usable
// state leaves a one-line note and a fresh rig; the rig that runs keeps
// its truth finite, its clock and hole depth never go back, and its encoder
// count stays within the instrument's hook counter; what it then saves is
// restored as the very same state.
#include <cmath>

#include "fuzz_support.h"
#include "shared/le_bytes.h"
#include "sim/emulated_pm515.h"
#include "sim/persistent_rig.h"
#include "sim/rig_state_file.h"

using namespace kvr;
using namespace kvr::sim;

namespace {

constexpr double kRun_s = 60.0;
constexpr double kPass_s = 0.01;

fuzz::Bytes sealed(const uint8_t* payload, size_t size, size_t slot) {
  fuzz::Bytes file(slot * RigStateFile::kSlotBytes + RigStateFile::kHeaderBytes);
  fuzz::Bytes& f = file;
  uint8_t* head = &f[slot * RigStateFile::kSlotBytes];
  std::memcpy(head, "KVRRIG01", 8);
  le::put_u32(head + 8, static_cast<uint32_t>(slot + 2));
  le::put_u32(head + 12, 0);
  le::put_u32(head + 16, static_cast<uint32_t>(size));
  le::put_u32(head + 20, crc32(std::span<const uint8_t>(payload, size)));
  f.insert(f.end(), payload, payload + size);
  return f;
}

fuzz::Bytes saved(const RigModel& rig) {
  StateWriter out;
  rig.save(out);
  return fuzz::Bytes(out.bytes().begin(), out.bytes().end());
}

bool finite_truth(const RigTruth& t) {
  for (double v : {t.time_s, t.phase_s, t.hole_depth_m, t.bit_depth_m, t.hook_height_m, t.hook_speed_m_s,
                   t.hook_load_kN, t.wob_kN, t.flow_pct, t.gas_pct, t.drilling_s, t.pumped_s})
    if (!std::isfinite(v)) return false;
  return std::isfinite(t.bottoms_up_m) || std::isnan(t.bottoms_up_m);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Scratch scratch;
  scratch.clear();
  if (size < 5) return 0;
  const uint8_t flags = data[0];
  const int32_t counter = le::get_i32(data + 1);
  const fuzz::Bytes file =
      flags & 1 ? sealed(data + 5, size - 5, (flags >> 1) & 1) : fuzz::Bytes(data + 5, data + size);
  scratch.put(RigStateFile::kFileName, file);

  EmulatedPm515 board;
  const RigConfig fresh;
  PersistentRig rig(board, fresh, scratch.dir());
  fuzz::require(scratch.get(RigStateFile::kFileName) == file, "restoring leaves rigsim.dat as it was");
  if (!rig.restored()) {
    fuzz::require(!rig.start_note().empty() && fuzz::one_clean_line(rig.start_note(), false),
                  "a state not taken leaves a one-line note");
    EmulatedPm515 fresh_board;
    fuzz::require(saved(rig.model()) == saved(RigModel(fresh_board, fresh)), "a state not taken leaves a fresh rig");
  }

  const int32_t instrument_HHH =
      flags & 4 ? counter
                : static_cast<int32_t>(std::clamp<int64_t>(rig.model().truth().encoder_count, INT32_MIN, INT32_MAX));
  double last_time = rig.model().truth().time_s, last_hole = rig.model().truth().hole_depth_m;
  for (double t = kPass_s; t <= kRun_s + 1e-9; t += kPass_s) {
    rig.pass(t, instrument_HHH);
    const RigTruth& truth = rig.model().truth();
    fuzz::require(finite_truth(truth), "the rig's truth stays finite");
    fuzz::require(truth.time_s >= last_time && truth.hole_depth_m >= last_hole, "time and hole depth never go back");
    fuzz::require(truth.encoder_count >= INT32_MIN && truth.encoder_count <= INT32_MAX,
                  "the encoder count fits the instrument's hook counter");
    last_time = truth.time_s;
    last_hole = truth.hole_depth_m;
  }
  rig.save_now();
  EmulatedPm515 board_again;
  PersistentRig again(board_again, fresh, scratch.dir());
  fuzz::require(again.restored(), "what the rig saves is restored");
  fuzz::require(saved(again.model()) == saved(rig.model()), "what the rig saves is restored as the same state");
  return 0;
}
