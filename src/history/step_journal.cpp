// SPDX-License-Identifier: MIT

#include "history/step_journal.h"

#include <algorithm>

#include "platform/files.h"
#include "shared/crc32.h"
#include "shared/le_bytes.h"

namespace kvr {
namespace {

using Slot = std::array<uint8_t, StepJournal::kSlotBytes>;

// Keeps the newest history steps in a ring of sealed slots behind a header that names the two
// history files. At start-up read checks the header, gathers the intact entries in sequence order
// and sets next_sequence_ past the highest; append goes on from there, and reset empties the ring
// without restarting the numbers. The checksum in each slot tells whole slots from torn ones, so
// append can flush once for all its entries.
constexpr std::string_view kMagic = "KVRJ";
constexpr uint32_t kVersion = 1;
// The checksum takes bytes 60 to 63 and covers the 60 before it.
constexpr size_t kCrcAt = StepJournal::kSlotBytes - 4;

void put_u64(uint8_t* p, uint64_t v) {
  le::put_u32(p, static_cast<uint32_t>(v));
  le::put_u32(p + 4, static_cast<uint32_t>(v >> 32));
}
uint64_t get_u64(const uint8_t* p) { return le::get_u32(p) | uint64_t{le::get_u32(p + 4)} << 32; }

void seal(Slot& slot) { le::put_u32(slot.data() + kCrcAt, crc32(slot.data(), kCrcAt)); }
bool sealed(const uint8_t* slot) { return le::get_u32(slot + kCrcAt) == crc32(slot, kCrcAt); }

// The fields end at byte 36 (4 + 4 + 24 + 4) and zeros follow; sealing comes last because the
// checksum covers them all.
Slot entry_slot(uint32_t sequence, const StepEntry& e) {
  Slot slot{};
  le::put_u32(slot.data(), sequence);
  le::put_u32(slot.data() + 4, e.index);
  std::copy(e.record.begin(), e.record.end(), slot.begin() + 8);
  std::copy(e.stop.begin(), e.stop.end(), slot.begin() + 8 + kRecordBytes);
  seal(slot);
  return slot;
}

// The slot that entry number `sequence` (1, 2, …) goes to: slots 1 … kEntries in turn.
uint64_t slot_offset(uint32_t sequence) {
  // Entry 1 goes to byte 64, entry 63 to byte 4032, entry 64 to byte 64 again, over the oldest.
  // The sequence must not be 0.
  return StepJournal::kSlotBytes * (1 + (sequence - 1) % StepJournal::kEntries);
}

}  // namespace

FilesSlot files_slot(std::string_view mark, const HistoryFileIdentities& files) {
  FilesSlot slot{};
  std::copy_n(mark.begin(), std::min<size_t>(mark.size(), 4), slot.begin());
  le::put_u32(slot.data() + 4, kVersion);
  put_u64(slot.data() + 8, files.records.device);
  put_u64(slot.data() + 16, files.records.inode);
  put_u64(slot.data() + 24, files.stops.device);
  put_u64(slot.data() + 32, files.stops.inode);
  seal(slot);
  return slot;
}

std::optional<HistoryFileIdentities> files_in_slot(std::string_view mark, std::span<const uint8_t> bytes) {
  if (bytes.size() < StepJournal::kSlotBytes || mark.size() != 4 ||
      !std::equal(mark.begin(), mark.end(), bytes.data()) || le::get_u32(bytes.data() + 4) != kVersion ||
      !sealed(bytes.data()))
    return std::nullopt;
  const uint8_t* p = bytes.data();
  return HistoryFileIdentities{{get_u64(p + 8), get_u64(p + 16)}, {get_u64(p + 24), get_u64(p + 32)}};
}

StepJournal::Found StepJournal::read() {
  Found found;
  File file = File::open(path_, File::Open::kReadRegular);
  if (!file.is_open()) {
    found.unusable = !file.missing();
    if (found.unusable) report_unusable_file(path_, file.error_text(), "each step is flushed in both history files");
    return found;
  }
  found.present = true;
  std::vector<uint8_t> page(kBytes);
  // A short file shrinks the page, so the loop below sees only whole slots that were really read.
  page.resize(file.read_at(0, page.data(), page.size()));
  const std::optional<HistoryFileIdentities> files = files_in_slot(kMagic, page);
  if (!files) {
    found.damaged = true;
    return found;
  }
  found.files = *files;
  // Slots a cut tore, or that were never written, fail their check and are
  // left out; the others are the steps in the order they were written.
  std::vector<std::pair<uint32_t, StepEntry>> numbered;
  for (size_t at = kSlotBytes; at + kSlotBytes <= page.size(); at += kSlotBytes) {
    const uint8_t* slot = page.data() + at;
    const uint32_t sequence = le::get_u32(slot);
    const uint32_t index = le::get_u32(slot + 4);
    // Record indices are 16-bit: anything else was never written here.
    if (sequence == 0 || index > 0xFFFF || !sealed(slot)) continue;
    StepEntry e;
    e.index = index;
    std::copy_n(slot + 8, kRecordBytes, e.record.begin());
    std::copy_n(slot + 8 + kRecordBytes, kStopTimeBytes, e.stop.begin());
    numbered.emplace_back(sequence, e);
    // The last slot need not hold the newest entry: with 64 to 66 in slots 1 to 3 and 4 to 63
    // behind them, the next number is 67, and the sort below puts 4 first.
    next_sequence_ = std::max(next_sequence_, sequence + 1);
  }
  std::sort(numbered.begin(), numbered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [sequence, e] : numbered) found.entries.push_back(e);
  return found;
}

bool StepJournal::reset(const HistoryFileIdentities& files) {
  File file = File::open(path_, File::Open::kUpdate);
  const bool created = file.missing();
  if (created) file = File::open(path_, File::Open::kCreateNew);
  // The whole file is overwritten, so no entry made for other files survives under the new header.
  std::vector<uint8_t> page(kBytes, 0);
  const Slot header = files_slot(kMagic, files);
  std::copy(header.begin(), header.end(), page.begin());
  bool ok = file.is_open() && file.write_at(0, page.data(), page.size()) && file.sync_data();
  ok = file.close() && ok;
  if (!ok) failure_ = file.error_text();
  // The flush of the file's data need not cover its name, which a power cut could then lose.
  if (ok && created && !sync_parent_directory(path_)) {
    ok = false;
    failure_ = "its directory cannot be flushed";
  }
  return ok;
}

bool StepJournal::append(std::span<const StepEntry> entries) {
  File file = File::open(path_, File::Open::kUpdate);
  bool ok = file.is_open();
  for (size_t i = 0; ok && i < entries.size(); ++i) {
    const Slot slot = entry_slot(next_sequence_, entries[i]);
    ok = file.write_at(slot_offset(next_sequence_), slot.data(), slot.size());
    // The number is used up even when the write fails, so a step appended again gets a higher one
    // and sorts after its older copy.
    ++next_sequence_;
  }
  ok = ok && file.sync_data();
  ok = file.close() && ok;
  if (!ok) failure_ = file.error_text();
  return ok;
}

}  // namespace kvr
