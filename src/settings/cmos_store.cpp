// SPDX-License-Identifier: MIT

#include "settings/cmos_store.h"

#include <algorithm>
#include <string>

#include "shared/le_bytes.h"

namespace kvr {

CmosStore::CmosStore(CmosBytes& bytes) : bytes_(bytes) {
  for (int a = 0; a < kBytes; ++a) image_[a] = bytes_.read(static_cast<uint8_t>(a));
}

uint8_t CmosStore::byte_at(int add) const { return add >= 0 && add < kBytes ? image_[add] : 0; }

void CmosStore::put_byte(int add, uint8_t value) {
  if (add < 0 || add >= kBytes || image_[add] == value) return;
  image_[add] = value;
  changed(add, add);
}

void CmosStore::changed(int first, int last) {
  changed_first_ = std::min(changed_first_, first);
  changed_last_ = std::max(changed_last_, last);
  dirty_ = true;
  if (bytes_.durable_at_once()) write_out();
}

bool CmosStore::write_out() {
  if (changed_last_ < 0 && !rewrite_due_) return true;
  unsynced_first_ = std::min(unsynced_first_, changed_first_);
  unsynced_last_ = std::max(unsynced_last_, changed_last_);
  int first = changed_first_, last = changed_last_;
  if (rewrite_due_) {
    first = unsynced_first_;
    last = unsynced_last_;
  }
  changed_first_ = kBytes;
  changed_last_ = -1;
  bytes_.write_block(static_cast<uint8_t>(first), image_.data() + first, static_cast<size_t>(last - first + 1));
  return check_backend(false);
}

bool CmosStore::check_backend(bool flushed) {
  const std::string why = bytes_.take_failure();
  if (!why.empty()) {
    rewrite_due_ = true;
    flush_failed_ = flush_failed_ || flushed;
    trouble_.failed(bytes_.medium(), why);
    return false;
  }
  if (rewrite_due_ && (flushed || !flush_failed_)) {
    // Everything unflushed has just been taken (and flushed, after a
    // refused flush): what the backend holds is the image again.
    rewrite_due_ = flush_failed_ = false;
    trouble_.mended();
  }
  return true;
}

uint8_t CmosStore::load_byte(uint16_t add) const { return byte_at(add); }

void CmosStore::save_byte(uint16_t add, uint8_t value) { put_byte(add, value); }

int32_t CmosStore::loadcmos(uint16_t add) {
  uint8_t cell[4];
  for (int i = 0; i < 4; ++i) cell[i] = byte_at(add + i);
  return le::get_i32(cell);
}

void CmosStore::savecmos(uint16_t add, int32_t data) {
  uint8_t cell[4];
  le::put_i32(cell, data);
  // Only the span of bytes that changed is written, in one operation, so
  // that a value is never left half old and half new on the backend.
  int first = -1, last = -1;
  for (int i = 0; i < 4; ++i) {
    int a = add + i;
    if (a >= kBytes || image_[a] == cell[i]) continue;
    if (first < 0) first = i;
    last = i;
  }
  if (first < 0) return;
  for (int i = first; i <= last; ++i) image_[add + i] = cell[i];
  changed(add + first, add + last);
}

void CmosStore::sync_if_due(double clock_s, double wall_s) {
  if (!dirty_) return;
  const bool write_due = !written_once_ || clock_s - last_write_out_s_ >= kWriteOutPeriodS;
  const bool sync_due = !synced_once_ || wall_s - last_sync_s_ >= kSyncPeriodS;
  if (write_due) {
    written_once_ = true;
    last_write_out_s_ = clock_s;
  }
  if (sync_due) {
    synced_once_ = true;
    last_sync_s_ = wall_s;
    sync();  // hands over first
  } else if (write_due) {
    write_out();
  }
}

void CmosStore::sync() {
  if (!dirty_) return;
  // Still refused: tried again at the next hand-over.
  if (!write_out()) return;
  bytes_.sync();
  if (!check_backend(true)) return;
  dirty_ = false;
  unsynced_first_ = kBytes;
  unsynced_last_ = -1;
}

}  // namespace kvr
