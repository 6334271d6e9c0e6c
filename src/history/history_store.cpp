#include "history/history_store.h"

#include <algorithm>
#include <new>

#include "history/file_io.h"
#include "history/history_record.h"
#include "history/load_progress.h"
#include "shared/depth_units.h"
#include "shared/le_bytes.h"

namespace kvr {
namespace {

// The error numbers an XMS driver gives for a rejected move.
constexpr int16_t kBadSourceHandle = 0xA3;
constexpr int16_t kBadSourceOffset = 0xA4;
constexpr int16_t kBadDestHandle = 0xA5;
constexpr int16_t kBadDestOffset = 0xA6;

// One 4-byte move into a column; the error number of the move.
int16_t move_in(std::vector<float>& column, uint32_t j, float v) {
  if (column.empty()) return kBadDestHandle;
  if (j >= column.size()) return kBadDestOffset;
  column[j] = v;
  return 0;
}

// One 4-byte move out of a column; *p keeps its value when the move fails.
int16_t move_out(const std::vector<float>& column, uint32_t j, float* p) {
  if (column.empty()) return kBadSourceHandle;
  if (j >= column.size()) return kBadSourceOffset;
  *p = column[j];
  return 0;
}

// Moves `count` entries into a column from every `stride`-th byte of `src`;
// the error number of the moves.
int16_t store_column(std::vector<float>& column, uint32_t first, uint32_t count, const uint8_t* src, size_t stride) {
  if (column.empty()) return kBadDestHandle;
  for (uint32_t i = 0; i < count; ++i) column[first + i] = le::get_f32(src + i * stride);
  return 0;
}

constexpr uint32_t kLoadStep = 1000;

}  // namespace

HistoryStore::HistoryStore(State& st, ui::Kit& kit, std::filesystem::path dir)
    : st_(st),
      kit_(kit),
      dir_(std::move(dir)),
      records_file_(dir_ / kHistoryFileName, kRecordBytes),
      stop_file_(dir_ / kStopTimeFileName, kStopTimeBytes) {}

int HistoryStore::loaddisk(int GETXMS) {
  if (GETXMS != 0) {
    for (int k = 0; k < kRecordFields; ++k) {
      if (_LargestXMS < kBlockKb) return 0;
      try {
        columns_[k].assign(kEntries, 0.0f);
      } catch (const std::bad_alloc&) {
        return 0;
      }
      HAND[k] = static_cast<int16_t>(k + 1);
      _LargestXMS = static_cast<int16_t>(_LargestXMS - kBlockKb);
    }
    // The stop times live beside the six blocks and share their lifetime.
    try {
      added_time_.assign(kEntries, 0.0f);
    } catch (const std::bad_alloc&) {
      return 0;
    }
  }

  // The valid history: records 0 … JS/10000 − 1, and the record of the
  // current depth index, which was written when the hole reached it and is
  // resumed, not rewritten, by the first sampling step. That index is
  // formed as the sampling cycle forms it, from the single-precision depth,
  // which may stand one step beyond JS/10000 (1500.99999 m reads 1501.0 m).
  // A negative hole depth (a damaged CMOS) has none.
  const int32_t n = st_.JS / 10000;
  const uint32_t records = n > 0 ? static_cast<uint32_t>(n) : 0;
  const uint32_t current = depth_index(depth_metres(st_.JS));
  const uint32_t loaded = st_.JS >= 0 ? std::max(records, current + 1) : 0;

  // A missing file is created empty; one that exists but cannot be read is
  // left alone and loads as zeros, as do records beyond a short file's end.
  // None of this can stop start-up.
  RecordReader history(dir_ / kHistoryFileName, kRecordBytes);
  if (history.how() == OpenResult::kMissing) create_zero_file(dir_ / kHistoryFileName, kCreatedRecords * kRecordBytes);
  RecordReader stops(dir_ / kStopTimeFileName, kStopTimeBytes);
  if (stops.how() == OpenResult::kMissing) create_zero_file(dir_ / kStopTimeFileName, kCreatedRecords * kStopTimeBytes);

  {
    LoadProgress window(kit_);
    // A thousand records per read: the percentage is refreshed every 1000
    // records, and a 6000 m history takes 60 reads of each file.
    std::vector<uint8_t> data(kLoadStep * kRecordBytes), times(kLoadStep * kStopTimeBytes);
    for (uint32_t first = 0; first < loaded; first += kLoadStep) {
      if (first < records) {
        const std::string text = load_percent_text(st_.JS, first);
        window.show(text);
        if (progress_shown) progress_shown(text);
      }
      if (first >= kEntries) continue;
      const uint32_t count = std::min({kLoadStep, loaded - first, kEntries - first});
      history.read(first, count, data.data());
      stops.read(first, count, times.data());
      for (int k = 0; k < kRecordFields; ++k) {
        _ErrorNo = store_column(columns_[k], first, count, data.data() + 4 * k, kRecordBytes);
      }
      store_column(added_time_, first, count, times.data(), kStopTimeBytes);
    }
    if (loaded > kEntries) _ErrorNo = kBadDestOffset;
  }
  return 1;
}

void HistoryStore::savedata(uint16_t JS) {
  const std::array<float, kRecordFields> record = current_record(st_);
  const float stop_time = st_.YYY[11];

  // Memory first: the curve and the lag depth see the record even when the
  // disk refuses it.
  int16_t error = 0;
  for (int k = 0; k < kRecordFields; ++k) {
    if (int16_t e = move_in(columns_[k], JS, record[k])) error = e;
  }
  move_in(added_time_, JS, stop_time);
  _ErrorNo = error;

  uint8_t stop_bytes[kStopTimeBytes];
  le::put_f32(stop_bytes, stop_time);
  const bool records_written = records_file_.write(JS, encode_record(record));
  const bool stops_written = stop_file_.write(JS, stop_bytes);
  after_file_writes(records_written, stops_written);
}

bool HistoryStore::retry_pending() {
  if (pending_writes() == 0) return true;
  const bool records_written = records_file_.retry();
  const bool stops_written = stop_file_.retry();
  after_file_writes(records_written, stops_written);
  return records_written && stops_written;
}

void HistoryStore::after_file_writes(bool records_written, bool stops_written) {
  if (!records_written) {
    write_trouble_.failed(records_file_.path().string(), records_file_.failure());
  } else if (!stops_written) {
    write_trouble_.failed(stop_file_.path().string(), stop_file_.failure());
  } else {
    write_trouble_.mended();
  }
}

bool HistoryStore::has_record(uint16_t JS) const {
  for (const std::vector<float>& column : columns_) {
    if (JS < column.size() && column[JS] != 0.0f) return true;
  }
  return false;
}

void HistoryStore::loaddata(int HAN, uint16_t JS, float* p) {
  if (HAN < 0 || HAN >= kRecordFields) {
    _ErrorNo = kBadSourceHandle;
    return;
  }
  _ErrorNo = move_out(columns_[HAN], JS, p);
}

void HistoryStore::load_added_time(uint16_t JS, float* p) { _ErrorNo = move_out(added_time_, JS, p); }

void HistoryStore::free_blocks() {
  for (int k = 0; k < kRecordFields; ++k) {
    if (HAND[k] == 0) continue;
    std::vector<float>().swap(columns_[k]);
    HAND[k] = 0;
    _LargestXMS = static_cast<int16_t>(_LargestXMS + kBlockKb);
  }
  std::vector<float>().swap(added_time_);
}

}  // namespace kvr
