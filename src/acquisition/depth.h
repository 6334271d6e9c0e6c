// SPDX-License-Identifier: MIT

// Bit position and hole depth. Both are derived from the hook height and
// from whether the string hangs on the hook (status bit 1): while it does,
// the bit moves with the hook (ZWGG = bit position + hook height stays
// constant); while it does not, the bit stays and ZWGG follows the hook.
// The hole depth is the deepest bit position reached. Positions are 32-bit
// counts of 0.00001 m; every conversion from metres truncates the exact
// product of the single-precision value toward zero.
//
// Every position is held at the instrument's limit of 6000 m: a bit that
// would go deeper stays at the limit (and rises from it with the hook), so
// the hole depth stops there too and a restart restores both.
//
// The positions are handed to the CMOS store as they change (HHH 107,
// ZTWZ 111, JS 115) and restored from it once at start-up. The status bits
// 1–4 (hook loaded, pump on, printing, beeper) are kept in CMOS byte 119 as
// 0x80 | (ZT & 0x1E): the 0x80 mark tells a byte this program wrote from a
// CMOS that never held one, which restores them all clear. Bit 5 (drilling)
// is never stored: the sampling cycle decides it afresh. Bit 0 (auto mode)
// follows the auto switch XXX[xxx::kAutoSwitch].
#pragma once

#include <cstdint>

#include "settings/cmos_store.h"
#include "shared/depth_units.h"
#include "shared/state.h"

namespace kvr {

// What the rules make of a position the operator enters: taken, or refused
// because a hole depth or bit position would lie outside 0 … 6000 m, or
// because a count it gives (the hook counter, or the reference ZWGG) would
// not fit its 32 bits. A count held at its 32-bit limit would move the bit
// by kilometres at the next sample, so such an entry is refused whole.
enum class PositionEntry { kTaken, kOutsideTheHole, kBeyondTheCounts };

class DepthTracker {
 public:
  // The limit (6000 m): no position goes deeper; restored values outside
  // 0 … kMaxUnits restart at 0.
  static constexpr int32_t kMaxUnits = kMaxDepthUnits;

  DepthTracker(State& st, CmosStore& cmos) : st_(st), cmos_(cmos) {}

  // Bit position in metres; moves ZTWZ with the hook while it is loaded
  // (holding it at the limit), stores ZTWZ and HHH, and takes HHH as the
  // new reference count.
  float GETZTWZ();
  // Hole depth in metres; follows a bit position that went deeper (and then
  // marks the pump as running), stores JS.
  float GETJS();
  // kRestore (−1): restore at start-up (after the parameters and the
  // calibration table are loaded). yyy::kHoleDepth (0): YYY[yyy::kHoleDepth]
  // entered as the hole depth. yyy::kBitPosition (2): YYY[yyy::kBitPosition]
  // entered as the bit position. Any other value does nothing.
  static constexpr int16_t kRestore = -1;
  void GETZT(int16_t mod);

  // Whether an entered hole depth (GETZT(0)), bit position (GETZT(2)) or
  // hook height (hook_height_entered) can be taken as the rules would take
  // it, from the positions as they stand.
  PositionEntry hole_depth_entry(float metres) const;
  PositionEntry bit_position_entry(float metres) const;
  PositionEntry hook_height_entry(float h) const;

  // The operations the editors and commands perform on the positions; none
  // of them moves the bit position except pump_on_joint, which holds it at
  // the limit.
  // Hook height h entered: HHH = LSTHHH = GETHHH(h), ZWGG re-anchored.
  void hook_height_entered(float h);
  // Pump switched on from the menu: the pending joint
  // YYY[yyy::kJointLength] is added to the bit position, ZWGG re-anchored,
  // YYY[yyy::kJointLength] cleared.
  void pump_on_joint();
  // Calibration at entry 0: LSTHHH = HHH = JCBM[0] = 0, ZWGG re-anchored.
  void calibration_zeroing();
  // Clear data: HHH, LSTHHH, JS, ZTWZ to 0, ZWGG re-anchored, then JS,
  // ZTWZ, HHH stored, and flushed at once (the program halts afterwards).
  void clear_positions();

  // Start-up, once the history is loaded: the hole has reached at least
  // the step of the newest history record on stable storage. A power cut
  // may keep the CMOS positions of a while before it (they are flushed at
  // most once a second of wall time, the records each on their own); the
  // hole depth is then raised to where the sampling cycle stands in that
  // step, handed to the CMOS store and flushed, so that drilling on never
  // writes that record or one before it again. The bit stays where it is.
  // True when the depth was raised.
  bool hole_depth_reached_step(uint16_t step);

  // Writes status bits 1–4 to CMOS byte 119 when they differ from it.
  void store_status_if_changed();

  static uint8_t encode_status(uint8_t ZT);
  static uint8_t decode_status(uint8_t stored);

 private:
  // ZWGG ← trunc(GETGG(LSTHHH) × 100000 + ZTWZ): the bit stays where it is.
  void reanchor();

  State& st_;
  CmosStore& cmos_;
};

}  // namespace kvr
