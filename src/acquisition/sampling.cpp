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
  float v = static_cast<float>(offset) * (row[0] - row[1]);
  v = v / 2048.0f;
  v = v + row[1];
  return v + row[2];
}

uint16_t Sampler::interval() const { return st_.XXX9 != 0 ? st_.XXX9 : 10; }

void Sampler::set_off_bottom_load(float kN) {
  XZ = kN;
  XZ_known = true;
}

void Sampler::weigh() {
  const uint16_t base = st_.baseaddr;
  st_.YYY[14] = scale(st_, 3, board_.pm515readad(base, 0, kSettle));
  // The first reading of a string weight nobody knew is taken as it is;
  // averaging it with the 0 of "unknown" would halve it.
  const bool off_bottom = st_.YYY[7] >= 0.3 && st_.YYY[7] <= 0.5;
  if (off_bottom) {
    XZ = XZ_known ? (XZ + st_.YYY[14]) / 2.0f : st_.YYY[14];
    XZ_known = true;
  } else if (off_bottom_ && off_bottom_load_read) {
    off_bottom_load_read(XZ);
  }
  off_bottom_ = off_bottom;
  st_.YYY[15] = (st_.ZT & zt::kDrilling) && XZ_known ? XZ - st_.YYY[14] : 0.0f;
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
  st_.YYY[6] = static_cast<float>(GETGG(st_, st_.HHH));
  st_.YYY[2] = depth_.GETZTWZ();
  st_.YYY[0] = depth_.GETJS();
  st_.YYY[7] = st_.YYY[0] - st_.YYY[2];

  // 4. Total hydrocarbon from the sensor chosen by the previous call; the
  // select output follows, and a new choice takes effect next call.
  if (st_.QTZT != 0) {
    const float LDZT = scale(st_, 1, board_.pm515readad(base, 2, kSettle));
    st_.YYY[5] = LDZT;
  } else {
    const float CHZT = scale(st_, 0, board_.pm515readad(base, 1, kSettle));
    st_.YYY[5] = CHZT;
  }
  if (st_.YYY[5] > QTFZ) QTFZ = st_.YYY[5];
  board_.pm515obit(base, kOutThermal, st_.QTZT);
  st_.QTZT = trunc32(st_.XXX[19]) != 0 ? 1 : 0;

  // 5. Hook load; the off-bottom load is averaged 0.3–0.5 m above bottom.
  weigh();

  // 6. Return flow.
  st_.YYY[16] = scale(st_, 4, board_.pm515readad(base, 3, kSettle));

  // 7. Encoder pulses into the hook counter, one count each (saturating).
  const int32_t dd2 = board_.pm515readc(base, 0);
  const int32_t dd1 = board_.pm515readc(base, 1);
  const int64_t dir = drawworks_direction(st_.XXX[8]);
  const int64_t hook = int64_t{st_.HHH} - dir * pulses(lstdd1, dd1) + dir * pulses(lstdd2, dd2);
  st_.HHH = static_cast<int32_t>(
      std::clamp<int64_t>(hook, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  lstdd1 = dd1;
  lstdd2 = dd2;

  // 8. Depth index: whole 0.1 m steps of the hole depth.
  const uint16_t tmp = depth_index(st_.YYY[0]);

  // 9. Drilling: string on the hook, pump on, bit within the bounce
  // tolerance of the bottom. The only place bit 5 changes.
  const bool LSTZT32 = st_.ZT & zt::kDrilling;
  const bool drilling = (st_.ZT & zt::kHookLoaded) && (st_.ZT & zt::kPumpOn) && st_.YYY[0] - st_.YYY[2] <= st_.XXX[17];
  if (drilling) {
    st_.ZT |= zt::kDrilling;
  } else {
    st_.ZT &= static_cast<uint8_t>(~zt::kDrilling);
  }

  // 10. A start of drilling closes the stop time into the current step's.
  if (!LSTZT32 && drilling) st_.YYY[11] += lag_.TZSJ;

  // 11. Drilling time.
  if (drilling) {
    st_.KZJS += DTT;
    st_.ZMZS += DTT;
  }

  // 12.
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
  st_.YYY[10] = QTFZ;
  QTFZ = 0.0f;
  st_.YYY[4] = static_cast<float>(st_.KZJS);
  st_.KZJS = 0.0;

  // 4. The curve window follows the drilling at each interval.
  if (boundary) st_.Newpos = curve_top_for_depth(st_.YYY[0]);

  // 5. Cuttings sample due at this lag depth (interval above 0.1 m only),
  // once the lag depth is known: before the lag pointer is first placed it
  // reads 0, which would beep at every start.
  if (lag_.known && st_.XXX[11] > 0.1) {
    const uint16_t lag_steps = trunc_u16(static_cast<double>(st_.YYY[1]) * 10.0);
    const uint16_t every = trunc_u16(static_cast<double>(st_.XXX[11]) * 10.0);
    if (every != 0 && lag_steps % every == 0) st_.BEEP = 10;
  }

  // 6. The record of this step, unless a resumed step's record is already
  // on file. A hole depth above the surface (entered below 0 m) has no
  // record: its 16-bit index wraps round to one of the deepest records or
  // past the end of the history files.
  if (st_.YYY[0] >= 0.0f && (!resuming || !history_.has_record(tmp))) {
    history_.savedata(tmp);
    if (record_written) record_written(tmp);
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
    st_.YYY[12] = sum;
  }

  // 9. Freeze the report unless one is still waiting to be printed.
  if ((st_.ZT & zt::kPrinting) && st_.PRT == 0 && boundary && !resuming) {
    st_.PRT = 1;
    const DateTime now = clock_.now();
    st_.Pt = now.time;
    st_.Pd = now.date;
    st_.PY[0] = st_.YYY[3];
    st_.PY[1] = st_.YYY[6];
    st_.PY[2] = JGFZ;
    st_.PY[3] = st_.YYY[1];
    st_.PY[4] = st_.YYY[12];
    st_.PY[5] = st_.YYY[0];
    st_.PY[6] = static_cast<float>(xxx9);
  }

  // 10–12.
  if (boundary) {
    JGFZ = 0.0f;
    st_.ZMZS = 0.0;
  }
  st_.YYY[11] = 0.0f;
  lstjs = tmp;
}

}  // namespace kvr
