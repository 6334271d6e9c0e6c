#include "maintenance/history_clear.h"

#include <array>
#include <vector>

#include "history/history_record.h"
#include "platform/files.h"
#include "shared/gb2312.h"

namespace kvr {

bool HistoryClear::command() {
  if (!kit_.ask(10, 100, 20, 100, gb("历史数据清除"), gb("本功能耗时至少半分钟，  清除否？"))) return false;
  disptime_(1);
  if (!recreate_files()) {
    kit_.ask(10, 100, 20, 100, gb("数据清除失败"), gb("历史数据未改动"));
    return false;
  }
  stop_sampling_();
  // HHH, LSTHHH, JS, ZTWZ to 0, ZWGG re-anchored, JS, ZTWZ, HHH stored.
  depth_.clear_positions();
  st_.YYY[1] = 0.0f;
  st_.KZJS = 0.0f;
  kit_.ask(10, 100, 20, 100, gb("数据清除完成"), gb("请重新开机"));
  return true;
}

bool HistoryClear::recreate_files() {
  const std::vector<uint8_t> records(kCreatedRecords * kRecordBytes, 0);
  const std::vector<uint8_t> stop_times(kCreatedRecords * kStopTimeBytes, 0);
  const std::array<NewContents, 2> files = {{
      {dir_ / kHistoryFileName, records, std::nullopt},
      {dir_ / kStopTimeFileName, stop_times, std::nullopt},
  }};
  return replace_files_durably(files);
}

}  // namespace kvr
