// SPDX-License-Identifier: MIT

#include "acquisition/auto_calibration.h"

#include <cmath>

#include "shared/truncate.h"

namespace kvr {
namespace {

constexpr double kSmallest = 1e-07;
constexpr double kLayerRise = 0.866;  // a layer's rise in wire diameters
constexpr double kPi = 3.1416;
constexpr int32_t kTopMetre = 35;
constexpr double kMetre_mm = 1000.0;

int16_t low16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

}  // namespace

DrumLine DrumLine::of(const State& st) {
  return DrumLine{st.XXX[xxx::kDrumDiameter], st.XXX[xxx::kDrumLength],        st.XXX[xxx::kLineDiameter],
                  st.XXX[xxx::kLinesStrung],  st.XXX[xxx::kEncoderResolution], st.XXX[xxx::kWrapCount]};
}

std::optional<std::array<int32_t, 36>> auto_adj_table(const DrumLine& p) {
  const double D = p.D, L = p.L, d = p.d, n = p.n, R = p.R, w0 = p.w0;
  if (std::fabs(d) < kSmallest || std::fabs(L) < kSmallest || std::fabs(n) < kSmallest || std::fabs(R) < kSmallest)
    return std::nullopt;
  if (R < 0.0 || n < 0.0) return std::nullopt;
  const int16_t mcqs = low16(trunc32(L / d));  // whole wraps per layer
  if (mcqs == 0) return std::nullopt;

  std::array<int32_t, 36> table{};
  int32_t I = 0;
  double LLL = 0.0;    // hook travel so far, mm
  int32_t LSTLLL = 0;  // whole metres reached so far
  do {
    const int16_t layer = low16(trunc32((I / R + w0) / mcqs));
    const double r = layer * kLayerRise * d + D / 2.0 + d / 2.0;  // the line's centre on this layer
    const double step = (2.0 * kPi * r) / R / n;
    // A step in (0, 1 m) moves the whole metres on by at most one, so every
    // metre 1 … 35 is met exactly once and the walk ends at 35.
    if (!(step > 0.0 && step < kMetre_mm)) return std::nullopt;
    LLL += step;
    const int32_t M = trunc32(LLL) / 1000;
    if (M != LSTLLL) table[M] = I;
    if (I == kMaxCalibrationPulses) return std::nullopt;
    ++I;
    LSTLLL = M;
  } while (LSTLLL != kTopMetre);
  return table;
}

}  // namespace kvr
