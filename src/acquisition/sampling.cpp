// SPDX-License-Identifier: MIT

#include "acquisition/sampling.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "acquisition/hook_height.h"
#include "history/curve.h"
#include "settings/parameter_file.h"
#include "shared/depth_units.h"
#include "shared/truncate.h"

namespace kvr {
namespace {

// Output bits of the board's digital word.
constexpr int16_t kOutThermal = 0;

// Pulses a down-counter received between two readings; it wraps from 0 to
// 65535.
int32_t pulses(int32_t previous, int32_t now) { return now <= previous ? previous - now : previous + 65536 - now; }

double monotonic_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

float Sampler::scale(const State& st, int r, uint16_t code) {
  const auto offset = static_cast<int16_t>(2048 - code);
  const auto& row = st.AD[r];
  float v = static_cast<float>(offset) * (row[ad::kUpper] - row[ad::kLower]);
  v = v / 2048.0f;
  v = v + row[ad::kLower];
  return v + row[ad::kZero];
}

uint16_t Sampler::interval() const { return st_.XXX9 != 0 ? st_.XXX9 : 10; }

void Sampler::set_off_bottom_load(float kN) {
  XZ = kN;
  XZ_known = true;
}

void Sampler::weigh() {
  const uint16_t base = st_.baseaddr;
  st_.YYY[yyy::kHookLoad] = scale(st_, ad::kHookLoadSensor, board_.pm515readad(base, 0, kSettle));
  // The first reading of a string weight nobody knew is taken as it is;
  // averaging it with the 0 of "unknown" would halve it.
  const bool off_bottom = st_.YYY[yyy::kAboveBottom] >= 0.3 && st_.YYY[yyy::kAboveBottom] <= 0.5;
  if (off_bottom) {
    XZ = XZ_known ? (XZ + st_.YYY[yyy::kHookLoad]) / 2.0f : st_.YYY[yyy::kHookLoad];
    XZ_known = true;
  } else if (off_bottom_ && off_bottom_load_read) {
    off_bottom_load_read(XZ);
  }
  off_bottom_ = off_bottom;
  st_.YYY[yyy::kWeightOnBit] = (st_.ZT & zt::kDrilling) && XZ_known ? XZ - st_.YYY[yyy::kHookLoad] : 0.0f;
}

void Sampler::SAMP() {
  const uint16_t base = st_.baseaddr;
  const bool resuming = !sampled_before;
  sampled_before = true;

  // 1. Beeper: sounds while BEEP is odd and the beeper is switched on. An
  // alarm that sounds has it for its pattern, whatever the switch says.
  if (const std::optional<bool> alarm_tone = alarms ? alarms->take_beeper_bit() : std::nullopt) {
    board_.pm515obit(base, kPm515BeeperBit, *alarm_tone);
  } else if (st_.BEEP % 2 != 0) {
    if (st_.ZT & zt::kBeeper) board_.pm515obit(base, kPm515BeeperBit, 1);
  } else {
    board_.pm515obit(base, kPm515BeeperBit, 0);
  }

  // 2. Elapsed time in minutes, on the clock that is never set.
  const int64_t LLL = clock_.monotonic_hundredths();
  double DTT = 0.0;
  if (lstlll) DTT = static_cast<double>(LLL - *lstlll) / 6000.0;

  // 3. Positions from the hook counter as the previous call left it.
  st_.YYY[yyy::kHookHeight] = static_cast<float>(GETGG(st_, st_.HHH));
  st_.YYY[yyy::kBitPosition] = depth_.GETZTWZ();
  st_.YYY[yyy::kHoleDepth] = depth_.GETJS();
  st_.YYY[yyy::kAboveBottom] = st_.YYY[yyy::kHoleDepth] - st_.YYY[yyy::kBitPosition];

  // 4. Total hydrocarbon from the sensor chosen by the previous call; the
  // select output follows, and a new choice takes effect next call.
  if (st_.QTZT != 0) {
    const float LDZT = scale(st_, ad::kThermalGas, board_.pm515readad(base, 2, kSettle));
    st_.YYY[yyy::kGas] = LDZT;
  } else {
    const float CHZT = scale(st_, ad::kCatalyticGas, board_.pm515readad(base, 1, kSettle));
    st_.YYY[yyy::kGas] = CHZT;
  }
  if (st_.YYY[yyy::kGas] > QTFZ) QTFZ = st_.YYY[yyy::kGas];
  board_.pm515obit(base, kOutThermal, st_.QTZT);
  st_.QTZT = trunc32(st_.XXX[xxx::kThermalSensor]) != 0 ? 1 : 0;

  // 5. Hook load; the off-bottom load is averaged 0.3–0.5 m above bottom.
  weigh();

  // 6. Return flow.
  st_.YYY[yyy::kReturnFlow] = scale(st_, ad::kReturnMudSensor, board_.pm515readad(base, 3, kSettle));

  // 7. Encoder pulses into the hook counter, one count each (saturating).
  const int32_t dd2 = board_.pm515readc(base, 0);
  const int32_t dd1 = board_.pm515readc(base, 1);
  const int64_t dir = drawworks_direction(st_.XXX[xxx::kDrawworksDirection]);
  const int64_t hook = int64_t{st_.HHH} - dir * pulses(lstdd1, dd1) + dir * pulses(lstdd2, dd2);
  st_.HHH = static_cast<int32_t>(
      std::clamp<int64_t>(hook, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  lstdd1 = dd1;
  lstdd2 = dd2;

  // 8. Depth index: whole 0.1 m steps of the hole depth.
  const uint16_t tmp = depth_index(st_.YYY[yyy::kHoleDepth]);

  // 9. Drilling: string on the hook, pump on, bit within the bounce
  // tolerance of the bottom. The only place bit 5 changes.
  const bool LSTZT32 = st_.ZT & zt::kDrilling;
  const bool drilling = (st_.ZT & zt::kHookLoaded) && (st_.ZT & zt::kPumpOn) &&
                        st_.YYY[yyy::kHoleDepth] - st_.YYY[yyy::kBitPosition] <= st_.XXX[xxx::kBitBounce];
  if (drilling) {
    st_.ZT |= zt::kDrilling;
  } else {
    st_.ZT &= static_cast<uint8_t>(~zt::kDrilling);
  }

  // 10. A start of drilling closes the stop time into the current step's.
  if (!LSTZT32 && drilling) st_.YYY[yyy::kStopTime] += lag_.TZSJ;

  // 11. Drilling time.
  if (drilling) {
    st_.KZJS += DTT;
    st_.ZMZS += DTT;
  }

  // 12. This call's clock reading, from which the next call counts its minutes.
  lstlll = LLL;

  // 13. A new 0.1 m step (drilled, entered or cleared).
  if (tmp != lstjs) step_hand_off(tmp, resuming);

  // 14. Lag depth.
  lag_.step(static_cast<float>(DTT), tmp);

  // The alarms judge the values of this pass.
  if (alarms) alarms->judge(st_, LLL);

  depth_.store_status_if_changed();
  cmos_.sync_if_due(static_cast<double>(LLL) / 100.0, monotonic_seconds());
}

void Sampler::step_hand_off(uint16_t tmp, bool resuming) {
  const uint16_t xxx9 = interval();
  const bool boundary = tmp % xxx9 == 0;

  // 1–3. Close the step's gas peak and drilling time.
  if (QTFZ > JGFZ) JGFZ = QTFZ;
  st_.YYY[yyy::kGasPeak] = QTFZ;
  QTFZ = 0.0f;
  st_.YYY[yyy::kDrillingTime] = static_cast<float>(st_.KZJS);
  st_.KZJS = 0.0;

  // 4. The curve window follows the drilling at each interval.
  if (boundary) st_.Newpos = curve_top_for_depth(st_.YYY[yyy::kHoleDepth]);

  // 5. Cuttings sample due at this lag depth (interval above 0.1 m only),
  // once the lag depth is known: before the lag pointer is first placed it
  // reads 0, which would beep at every start.
  if (lag_.known && st_.XXX[xxx::kCuttingsInterval] > 0.1) {
    const uint16_t lag_steps = trunc_u16(static_cast<double>(st_.YYY[yyy::kLagDepth]) * 10.0);
    const uint16_t every = trunc_u16(static_cast<double>(st_.XXX[xxx::kCuttingsInterval]) * 10.0);
    if (every != 0 && lag_steps % every == 0) st_.BEEP = 10;
  }

  // 6. The record of this step, unless a resumed step's record is already
  // on file. A hole depth above the surface (entered below 0 m) has no
  // record: its 16-bit index wraps round to one of the deepest records or
  // past the end of the history files.
  if (st_.YYY[yyy::kHoleDepth] >= 0.0f && (!resuming || !history_.has_record(tmp))) {
    history_.savedata(tmp);
    for (const auto& told : record_written) told(tmp);
  }

  // 7. Re-place the lag pointer when the lag time changed (and at start).
  if (st_.CDXG != 0) {
    lag_.cdjs();
    st_.CDXG = 0;
  }

  // 8. The interval's drilling time: the sum over its records.
  if (boundary) {
    float sum = 0.0f;
    if (tmp != 0) {
      for (uint16_t k = 0; k < xxx9; ++k) {
        float v = 0.0f;
        history_.loaddata(0, static_cast<uint16_t>(tmp - k), &v);
        sum += v;
      }
    }
    st_.YYY[yyy::kPreviousMetreTime] = sum;
  }

  // 9. Freeze the report unless one is still waiting to be printed.
  if ((st_.ZT & zt::kPrinting) && st_.PRT == 0 && boundary && !resuming) {
    st_.PRT = 1;
    const DateTime now = clock_.now();
    st_.Pt = now.time;
    st_.Pd = now.date;
    st_.PY[py::kJointLength] = st_.YYY[yyy::kJointLength];
    st_.PY[py::kHookHeight] = st_.YYY[yyy::kHookHeight];
    st_.PY[py::kIntervalGasPeak] = JGFZ;
    st_.PY[py::kLagDepth] = st_.YYY[yyy::kLagDepth];
    st_.PY[py::kIntervalTime] = st_.YYY[yyy::kPreviousMetreTime];
    st_.PY[py::kHoleDepth] = st_.YYY[yyy::kHoleDepth];
    st_.PY[py::kIntervalRecords] = static_cast<float>(xxx9);
  }

  // 10–12. At an interval's boundary its gas peak and running drilling time
  // start again; the new step's stop time starts at 0, and it is the step
  // the next call compares with.
  if (boundary) {
    JGFZ = 0.0f;
    st_.ZMZS = 0.0;
  }
  st_.YYY[yyy::kStopTime] = 0.0f;
  lstjs = tmp;
}

}  // namespace kvr
