// SPDX-License-Identifier: MIT

// The history record and the two files that keep it: "hsdata.dat" (six
// floats per 0.1 m of hole depth, record j at byte 24·j) and its companion
// "hsstop.dat" (the step's stop time, one float per record at byte 4·j).
// Both are fixed-size, headerless and little-endian; files written by
// earlier runs must stay readable, so these numbers are binding.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "shared/le_bytes.h"
#include "shared/state.h"

namespace kvr {

inline constexpr const char* kHistoryFileName = "hsdata.dat";
inline constexpr const char* kStopTimeFileName = "hsstop.dat";

inline constexpr int kRecordFields = 6;
inline constexpr size_t kRecordBytes = 4 * kRecordFields;  // 24
inline constexpr size_t kStopTimeBytes = 4;
// A new file holds the records of 0 … 5999.9 m; the record of the 6000 m
// cap (index 60000) lengthens it by one record.
inline constexpr uint32_t kCreatedRecords = 60000;

using RecordBytes = std::array<uint8_t, kRecordBytes>;

// The fields of a record, in the files' order: field k holds YYY[tab[k]]
// of the step it ends.
namespace record_field {
constexpr int kDrillingTime = 0;  // YYY[yyy::kDrillingTime]: the step's drilling time, min
constexpr int kGasPeak = 1;       // YYY[yyy::kGasPeak]: the step's total-hydrocarbon peak, %
constexpr int kReturnFlow = 2;    // YYY[yyy::kReturnFlow]: return flow, %
constexpr int kLagDepth = 3;      // YYY[yyy::kLagDepth]: lag depth, m
constexpr int kHookLoad = 4;      // YYY[yyy::kHookLoad]: hook load, kN
constexpr int kWeightOnBit = 5;   // YYY[yyy::kWeightOnBit]: weight on bit, kN
}  // namespace record_field

// The record as it is written now: field k = YYY[tab[k]].
inline std::array<float, kRecordFields> current_record(const State& st) {
  std::array<float, kRecordFields> r{};
  for (int k = 0; k < kRecordFields; ++k) r[k] = st.YYY[st.tab[k]];
  return r;
}

inline RecordBytes encode_record(const std::array<float, kRecordFields>& fields) {
  RecordBytes b{};
  for (int k = 0; k < kRecordFields; ++k) le::put_f32(b.data() + 4 * k, fields[k]);
  return b;
}

}  // namespace kvr
