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
  hand_over(add, add, false);
}

void CmosStore::hand_over(int first, int last, bool as_block) {
  unsynced_first_ = std::min(unsynced_first_, first);
  unsynced_last_ = std::max(unsynced_last_, last);
  dirty_ = true;
  if (rewrite_due_) {
    first = unsynced_first_;
    last = unsynced_last_;
    as_block = true;
  }
  if (!as_block) {
    bytes_.write(static_cast<uint8_t>(first), image_[first]);
  } else {
    bytes_.write_block(static_cast<uint8_t>(first), image_.data() + first, static_cast<size_t>(last - first + 1));
  }
  check_backend(false);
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
  hand_over(add + first, add + last, true);
}

void CmosStore::sync_if_due(double now_seconds) {
  if (!dirty_) return;
  if (synced_once_ && now_seconds - last_sync_s_ < kSyncPeriodS) return;
  synced_once_ = true;
  last_sync_s_ = now_seconds;
  sync();
}

void CmosStore::sync() {
  if (!dirty_) return;
  if (rewrite_due_) {
    bytes_.write_block(static_cast<uint8_t>(unsynced_first_), image_.data() + unsynced_first_,
                       static_cast<size_t>(unsynced_last_ - unsynced_first_ + 1));
    // Still refused: tried again at the next due flush.
    if (!check_backend(false)) return;
  }
  bytes_.sync();
  if (!check_backend(true)) return;
  dirty_ = false;
  unsynced_first_ = kBytes;
  unsynced_last_ = -1;
}

}  // namespace kvr
