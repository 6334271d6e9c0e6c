// SPDX-License-Identifier: MIT

#include "acquisition/depth.h"

#include <algorithm>
#include <cmath>

#include "acquisition/hook_height.h"
#include "shared/truncate.h"

namespace kvr {
namespace {

constexpr double kUnitsPerMetre = kDepthUnitsPerMetre;
constexpr uint8_t kStatusBits = zt::kHookLoaded | zt::kPumpOn | zt::kPrinting | zt::kBeeper;
constexpr uint8_t kStatusMark = 0x80;
constexpr uint8_t kStatusCheck = 0xC0 | zt::kAuto | zt::kDrilling;

// A count the exact product would truncate to, when it fits 32 bits.
bool fits32(double v) { return v > -2147483649.0 && v < 2147483648.0; }

// The units an entered depth gives, truncated toward zero but not held.
double entered_units(float metres) { return std::trunc(static_cast<double>(metres) * kUnitsPerMetre); }

int32_t restored(int32_t units) { return units > DepthTracker::kMaxUnits || units < 0 ? 0 : units; }

}  // namespace

uint8_t DepthTracker::encode_status(uint8_t ZT) { return static_cast<uint8_t>(kStatusMark | (ZT & kStatusBits)); }

uint8_t DepthTracker::decode_status(uint8_t stored) {
  if ((stored & kStatusCheck) != kStatusMark) return 0;
  return stored & kStatusBits;
}

void DepthTracker::reanchor() { st_.ZWGG = trunc32(GETGG(st_, st_.LSTHHH) * kUnitsPerMetre + st_.ZTWZ); }

float DepthTracker::GETZTWZ() {
  const bool loaded = st_.ZT & zt::kHookLoaded;
  bool held = false;
  if (loaded) {
    const int32_t moved = trunc32(st_.ZWGG - GETGG(st_, st_.HHH) * kUnitsPerMetre);
    held = moved > kMaxUnits;
    st_.ZTWZ = held ? kMaxUnits : moved;
  }
  cmos_.savecmos(cmos_map::kZTWZ, st_.ZTWZ);
  cmos_.savecmos(cmos_map::kHHH, st_.HHH);
  st_.LSTHHH = st_.HHH;
  // The bit stays where it is while the hook moves alone, and at the limit
  // it cannot pass; in both cases the reference follows the hook.
  if (!loaded || held) reanchor();
  return depth_metres(st_.ZTWZ);
}

float DepthTracker::GETJS() {
  if (st_.ZTWZ > st_.JS) {
    st_.JS = st_.ZTWZ;
    st_.ZT |= zt::kPumpOn;
  }
  cmos_.savecmos(cmos_map::kJS, st_.JS);
  return depth_metres(st_.JS);
}

void DepthTracker::GETZT(int16_t mod) {
  switch (mod) {
    case kRestore: {
      st_.ZTWZ = restored(cmos_.loadcmos(cmos_map::kZTWZ));
      st_.LSTHHH = cmos_.loadcmos(cmos_map::kHHH);
      const int32_t lowest = GETHHH(st_, -1000.0f);
      if (lowest > st_.LSTHHH) st_.LSTHHH = lowest;
      const int32_t highest = GETHHH(st_, 1000.0f);
      if (highest < st_.LSTHHH) st_.LSTHHH = highest;
      st_.ZWGG = trunc32(st_.ZTWZ + GETGG(st_, st_.LSTHHH) * kUnitsPerMetre);
      st_.HHH = st_.LSTHHH;
      st_.JS = restored(cmos_.loadcmos(cmos_map::kJS));
      st_.ZT = decode_status(cmos_.load_byte(cmos_map::kStatus));
      if (st_.XXX[xxx::kAutoSwitch] != 0.0f) st_.ZT |= zt::kAuto;
      break;
    }
    case yyy::kHoleDepth:
      st_.JS = held_at_limit(trunc32(static_cast<double>(st_.YYY[yyy::kHoleDepth]) * kUnitsPerMetre));
      break;
    case yyy::kBitPosition:
      st_.ZTWZ = held_at_limit(trunc32(static_cast<double>(st_.YYY[yyy::kBitPosition]) * kUnitsPerMetre));
      st_.ZWGG = trunc32(st_.ZTWZ + GETGG(st_, st_.LSTHHH) * kUnitsPerMetre);
      break;
    default:
      break;
  }
}

PositionEntry DepthTracker::hole_depth_entry(float metres) const {
  const double units = entered_units(metres);
  return units >= 0.0 && units <= kMaxUnits ? PositionEntry::kTaken : PositionEntry::kOutsideTheHole;
}

PositionEntry DepthTracker::bit_position_entry(float metres) const {
  if (hole_depth_entry(metres) != PositionEntry::kTaken) return PositionEntry::kOutsideTheHole;
  const double reference = std::trunc(entered_units(metres) + GETGG(st_, st_.LSTHHH) * kUnitsPerMetre);
  return fits32(reference) ? PositionEntry::kTaken : PositionEntry::kBeyondTheCounts;
}

PositionEntry DepthTracker::hook_height_entry(float h) const {
  const double count = hook_count(st_, h);
  if (!fits32(count)) return PositionEntry::kBeyondTheCounts;
  const double reference = std::trunc(GETGG(st_, trunc32(count)) * kUnitsPerMetre + st_.ZTWZ);
  return fits32(reference) ? PositionEntry::kTaken : PositionEntry::kBeyondTheCounts;
}

void DepthTracker::hook_height_entered(float h) {
  st_.HHH = st_.LSTHHH = GETHHH(st_, h);
  reanchor();
}

void DepthTracker::pump_on_joint() {
  st_.ZTWZ =
      held_at_limit(int64_t{st_.ZTWZ} + trunc32(static_cast<double>(st_.YYY[yyy::kJointLength]) * kUnitsPerMetre));
  reanchor();
  st_.YYY[yyy::kJointLength] = 0.0f;
}

void DepthTracker::calibration_zeroing() {
  st_.LSTHHH = st_.HHH = st_.JCBM[0] = 0;
  reanchor();
}

void DepthTracker::clear_positions() {
  st_.HHH = st_.LSTHHH = 0;
  st_.JS = st_.ZTWZ = 0;
  reanchor();
  // Each value goes out and is flushed before the next, so that a cut
  // half-way through leaves the hole depth cleared first.
  cmos_.savecmos(cmos_map::kJS, st_.JS);
  cmos_.sync();
  cmos_.savecmos(cmos_map::kZTWZ, st_.ZTWZ);
  cmos_.sync();
  cmos_.savecmos(cmos_map::kHHH, st_.HHH);
  cmos_.sync();
}

bool DepthTracker::hole_depth_reached_step(uint16_t step) {
  if (depth_index(depth_metres(st_.JS)) >= step) return false;
  // The first count at which the single-precision depth the sampling cycle
  // forms stands in the step: step × 10000, give or take the rounding of
  // a depth in single precision.
  int32_t units = static_cast<int32_t>(std::min<int64_t>(int64_t{step} * 10000, kMaxUnits));
  while (units < kMaxUnits && depth_index(depth_metres(units)) < step) ++units;
  while (units > 0 && depth_index(depth_metres(units - 1)) >= step) --units;
  if (units <= st_.JS) return false;
  st_.JS = units;
  cmos_.savecmos(cmos_map::kJS, st_.JS);
  cmos_.sync();
  return true;
}

void DepthTracker::store_status_if_changed() { cmos_.save_byte(cmos_map::kStatus, encode_status(st_.ZT)); }

}  // namespace kvr
