// SPDX-License-Identifier: MIT

#include "sim/demo_history.h"

#include <algorithm>
#include <vector>

#include "history/history_record.h"
#include "platform/files.h"
#include "shared/le_bytes.h"
#include "sim/formation.h"
#include "sim/rng.h"

namespace kvr::sim {
namespace {

constexpr double kJoint_m = 9.5;           // a connection every joint
constexpr double kConnectionStop_min = 6;  // pumping without drilling around each connection
constexpr double kFlow_pct = 60.0;
constexpr double kWob_kN = 130.0;

}  // namespace

bool write_demo_history(const std::filesystem::path& dir, const RigConfig& config) {
  const uint32_t steps = std::min<uint32_t>(static_cast<uint32_t>(config.start_depth_m * 10.0), kCreatedRecords - 1);
  // The upper hole was drilled through its own rock: a formation of another
  // seed from the surface down, so the rig's own well below stays as it is.
  Formation rock(config.seed ^ 0x5EEDull, 0.0);
  Rng noise(config.seed + 7);

  // Pumping time at the end of each step, to find where the returns of a
  // step came from (the lag depth of its record).
  std::vector<double> pumped_min(steps + 1, 0.0);
  std::vector<uint8_t> records(kCreatedRecords * kRecordBytes, 0);
  std::vector<uint8_t> stops(kCreatedRecords * kStopTimeBytes, 0);
  uint32_t lag_pointer = 0;
  for (uint32_t j = 1; j <= steps; ++j) {
    const double depth_m = j / 10.0;
    const double drilling_min = 0.1 / rock.rop_m_per_h(depth_m) * 60.0;
    const bool connection = static_cast<int>(depth_m / kJoint_m) != static_cast<int>((depth_m - 0.1) / kJoint_m);
    const double stop_min = connection ? kConnectionStop_min : 0.0;
    pumped_min[j] = pumped_min[j - 1] + drilling_min + stop_min;
    while (lag_pointer < j && pumped_min[j] - pumped_min[lag_pointer + 1] > config.lag_time_min) ++lag_pointer;
    const double lag_m = lag_pointer / 10.0;
    const double hook_kN = RigModel::empty_hook_load_kN() + RigModel::string_weight_kN(depth_m) - kWob_kN;
    const std::array<float, kRecordFields> fields = {
        static_cast<float>(drilling_min),
        static_cast<float>(rock.gas_pct(depth_m)),
        static_cast<float>(kFlow_pct + noise.uniform(-1.5, 1.5)),
        static_cast<float>(lag_m),
        static_cast<float>(hook_kN + noise.uniform(-5.0, 5.0)),
        static_cast<float>(kWob_kN + noise.uniform(-10.0, 10.0)),
    };
    const RecordBytes bytes = encode_record(fields);
    std::copy(bytes.begin(), bytes.end(), records.begin() + static_cast<long>(j * kRecordBytes));
    le::put_f32(&stops[j * kStopTimeBytes], static_cast<float>(stop_min));
  }
  return replace_file_durably(dir / kHistoryFileName, records) && replace_file_durably(dir / kStopTimeFileName, stops);
}

}  // namespace kvr::sim
