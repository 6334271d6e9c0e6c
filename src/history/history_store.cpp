// SPDX-License-Identifier: MIT

#include "history/history_store.h"

#include <algorithm>
#include <memory>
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

// Where field `field` of record j lies in memory; the error number of a
// move that cannot reach it (in `bad_handle`, `bad_offset`), else 0.
int16_t locate(const std::unique_ptr<uint8_t[]>& block, uint32_t j, size_t bytes_per_entry, size_t field,
               int16_t bad_handle, int16_t bad_offset, uint8_t** at) {
  if (!block) return bad_handle;
  if (j >= HistoryStore::kEntries) return bad_offset;
  *at = block.get() + size_t{j} * bytes_per_entry + 4 * field;
  return 0;
}

// The percentage is shown for every thousandth record.
constexpr uint32_t kLoadStep = 1000;

}  // namespace

HistoryStore::HistoryStore(State& st, ui::Kit& kit, std::filesystem::path dir)
    : st_(st), kit_(kit), dir_(std::move(dir)), files_(dir_) {}

int HistoryStore::loaddisk(int GETXMS) {
  if (GETXMS != 0) {
    for (int k = 0; k < kRecordFields; ++k) {
      if (_LargestXMS < kBlockKb) return 0;
      HAND[k] = static_cast<int16_t>(k + 1);
      _LargestXMS = static_cast<int16_t>(_LargestXMS - kBlockKb);
    }
    // The stop times live beside the six blocks and share their lifetime.
    // Left unset here: the load below fills every byte.
    try {
      records_ = std::make_unique_for_overwrite<uint8_t[]>(size_t{kEntries} * kRecordBytes);
      stop_times_ = std::make_unique_for_overwrite<uint8_t[]>(size_t{kEntries} * kStopTimeBytes);
    } catch (const std::bad_alloc&) {
      return 0;
    }
  }
  const bool fresh = GETXMS != 0;

  // The valid history: records 0 … JS/10000 − 1, and the record of the
  // current depth index, which was written when the hole reached it and is
  // resumed, not rewritten, by the first sampling step. That index is
  // formed as the sampling cycle forms it, from the single-precision depth,
  // which may stand one step beyond JS/10000 (1500.99999 m reads 1501.0 m).
  // A negative hole depth (a damaged CMOS) has none.
  const int32_t n = st_.JS / 10000;
  const uint32_t records = n > 0 ? static_cast<uint32_t>(n) : 0;
  const uint32_t current = depth_index(depth_metres(st_.JS));
  uint32_t loaded = st_.JS >= 0 ? std::max(records, current + 1) : 0;

  // A missing file is created empty; one that exists but cannot be read is
  // left alone and loads as zeros, as do records beyond a short file's end.
  // None of this can stop start-up.
  RecordReader history(dir_ / kHistoryFileName, kRecordBytes);
  if (history.how() == OpenResult::kMissing) create_zero_file(dir_ / kHistoryFileName, kCreatedRecords * kRecordBytes);
  RecordReader stops(dir_ / kStopTimeFileName, kStopTimeBytes);
  if (stops.how() == OpenResult::kMissing) create_zero_file(dir_ / kStopTimeFileName, kCreatedRecords * kStopTimeBytes);
  // Steps that were on stable storage only in the journal when the power
  // went: laid over the loaded records below, and written into the files.
  const std::vector<StepEntry> recovered = files_.recover();
  // The newest step is loaded too: the hole depth is raised to it when a
  // cut kept older positions.
  if (const std::optional<uint16_t> newest = newest_durable_step()) loaded = std::max<uint32_t>(loaded, *newest + 1u);

  const uint32_t count = std::min(loaded, kEntries);
  const bool allocated = records_ && stop_times_;
  {
    LoadProgress window(kit_);
    std::string shown;
    auto show_percentage = [&](uint32_t j) {
      std::string text = load_percent_text(st_.JS, j);
      if (text == shown) return;
      shown = std::move(text);
      window.show(shown);
      kit_.host().present_now();
      if (progress_shown) progress_shown(shown);
    };
    // The first percentage stands on the screen while the files are read.
    if (records > 0) show_percentage(0);
    if (allocated) {
      history.read(0, count, records_.get());
      stops.read(0, count, stop_times_.get());
      // Records beyond those loaded hold nothing in a new block.
      if (fresh) {
        std::fill(records_.get() + size_t{count} * kRecordBytes, records_.get() + size_t{kEntries} * kRecordBytes,
                  uint8_t{0});
        std::fill(stop_times_.get() + size_t{count} * kStopTimeBytes,
                  stop_times_.get() + size_t{kEntries} * kStopTimeBytes, uint8_t{0});
      }
    }
    if (count > 0) _ErrorNo = allocated ? 0 : kBadDestHandle;
    for (uint32_t j = 0; j < records; j += kLoadStep) show_percentage(j);
    if (loaded > kEntries) _ErrorNo = kBadDestOffset;
  }

  for (const StepEntry& step : recovered) {
    if (step.index >= count || !allocated) continue;
    std::copy(step.record.begin(), step.record.end(), records_.get() + size_t{step.index} * kRecordBytes);
    std::copy(step.stop.begin(), step.stop.end(), stop_times_.get() + size_t{step.index} * kStopTimeBytes);
  }
  if (files_.pending() != 0) after_file_writes(files_.retry());
  return 1;
}

void HistoryStore::savedata(uint16_t JS) {
  const std::array<float, kRecordFields> record = current_record(st_);
  const float stop_time = st_.YYY[yyy::kStopTime];

  StepEntry step;
  step.index = JS;
  step.record = encode_record(record);
  le::put_f32(step.stop.data(), stop_time);

  // Memory first: the curve and the lag depth see the record even when the
  // disk refuses it.
  uint8_t* at = nullptr;
  _ErrorNo = locate(records_, JS, kRecordBytes, 0, kBadDestHandle, kBadDestOffset, &at);
  if (_ErrorNo == 0) std::copy(step.record.begin(), step.record.end(), at);
  if (locate(stop_times_, JS, kStopTimeBytes, 0, kBadDestHandle, kBadDestOffset, &at) == 0)
    std::copy(step.stop.begin(), step.stop.end(), at);

  after_file_writes(files_.write(step));
}

bool HistoryStore::retry_pending() {
  if (files_.pending() == 0) return true;
  const bool written = files_.retry();
  after_file_writes(written);
  return written;
}

void HistoryStore::after_file_writes(bool written) {
  if (written) {
    write_trouble_.mended();
  } else {
    write_trouble_.failed(files_.failed_file().string(), files_.failure());
  }
}

std::optional<uint16_t> HistoryStore::newest_durable_step() const {
  const std::optional<uint32_t> newest = files_.newest_step();
  // Only a step of a hole within the limit: no record lies beyond it.
  if (!newest || *newest > depth_index(depth_metres(kMaxDepthUnits))) return std::nullopt;
  return static_cast<uint16_t>(*newest);
}

bool HistoryStore::has_record(uint16_t JS) const {
  if (!records_ || JS >= kEntries) return false;
  for (int k = 0; k < kRecordFields; ++k) {
    if (le::get_f32(records_.get() + size_t{JS} * kRecordBytes + 4 * k) != 0.0f) return true;
  }
  return false;
}

void HistoryStore::loaddata(int HAN, uint16_t JS, float* p) {
  if (HAN < 0 || HAN >= kRecordFields) {
    _ErrorNo = kBadSourceHandle;
    return;
  }
  uint8_t* at = nullptr;
  _ErrorNo = locate(records_, JS, kRecordBytes, static_cast<size_t>(HAN), kBadSourceHandle, kBadSourceOffset, &at);
  if (_ErrorNo == 0) *p = le::get_f32(at);
}

void HistoryStore::load_added_time(uint16_t JS, float* p) {
  uint8_t* at = nullptr;
  _ErrorNo = locate(stop_times_, JS, kStopTimeBytes, 0, kBadSourceHandle, kBadSourceOffset, &at);
  if (_ErrorNo == 0) *p = le::get_f32(at);
}

void HistoryStore::free_blocks() {
  for (int k = 0; k < kRecordFields; ++k) {
    if (HAND[k] == 0) continue;
    HAND[k] = 0;
    _LargestXMS = static_cast<int16_t>(_LargestXMS + kBlockKb);
  }
  records_.reset();
  stop_times_.reset();
}

}  // namespace kvr
