// SPDX-License-Identifier: MIT

#include "sparkplug/record_times.h"

#include <array>
#include <cstdio>

#include "shared/crc32.h"
#include "shared/le_bytes.h"

namespace kvr::sparkplug {
namespace {

// Keeps one 8-byte time per record index behind a 64-byte header that ties the file to one history
// file by device and inode. The constructor keeps an existing file only if its header matches byte
// for byte, and otherwise starts a new one. After that write() fills slots and flush() makes them
// durable; while no file is open, both do nothing and read() knows no time.
constexpr uint8_t kMagic[4] = {'K', 'V', 'R', 'T'};
constexpr uint32_t kVersion = 1;
// The checksum takes bytes 60 to 63 and covers the 60 before it, of which 24 to 59 stay zero.
constexpr size_t kCheckOffset = RecordTimes::kHeaderBytes - 4;

std::array<uint8_t, RecordTimes::kHeaderBytes> header_for(const FileIdentity& history) {
  std::array<uint8_t, RecordTimes::kHeaderBytes> h{};
  std::copy(std::begin(kMagic), std::end(kMagic), h.begin());
  le::put_u32(h.data() + 4, kVersion);
  le::put_u64(h.data() + 8, history.device);
  le::put_u64(h.data() + 16, history.inode);
  le::put_u32(h.data() + kCheckOffset, crc32(h.data(), kCheckOffset));
  return h;
}

}  // namespace

RecordTimes::RecordTimes(const std::filesystem::path& file, const FileIdentity& history) : path_(file) {
  const auto expected = header_for(history);
  File existing = File::open(path_, File::Open::kReadRegular);
  if (existing.is_open()) {
    std::array<uint8_t, kHeaderBytes> h{};
    const bool same = existing.read_at(0, h.data(), h.size()) == h.size() && h == expected;
    existing = File();
    if (same) {
      file_ = File::open(path_, File::Open::kUpdate);
      if (file_.is_open()) return;
    }
  }
  start_afresh(history);
}

void RecordTimes::start_afresh(const FileIdentity& history) {
  const auto h = header_for(history);
  file_ = File::open(path_, File::Open::kReplace);
  if (!file_.is_open()) return failed(file_.error_text());
  if (!file_.write_at(0, h.data(), h.size()) || !file_.sync_data()) return failed(file_.error_text());
  sync_parent_directory(path_);
  file_ = File::open(path_, File::Open::kUpdate);
  if (!file_.is_open()) failed(file_.error_text());
}

void RecordTimes::write(uint16_t index, uint64_t epoch_ms) {
  if (!file_.is_open()) return;
  uint8_t slot[kSlotBytes];
  le::put_u64(slot, epoch_ms);
  // The slot of index 100 starts at 64 + 8 × 100 = 864.
  if (!file_.write_at(kHeaderBytes + kSlotBytes * index, slot, sizeof slot)) return failed(file_.error_text());
  dirty_ = true;
}

std::optional<uint64_t> RecordTimes::read(uint16_t index) {
  if (!file_.is_open()) return std::nullopt;
  uint8_t slot[kSlotBytes];
  // A slot past the end of the file reads short and counts as not known.
  if (file_.read_at(kHeaderBytes + kSlotBytes * index, slot, sizeof slot) != sizeof slot) return std::nullopt;
  const auto ms = static_cast<uint64_t>(le::get_i64(slot));
  // Zero means no time, so a 0 given to write() also reads back as not known.
  if (ms == 0) return std::nullopt;
  return ms;
}

void RecordTimes::flush() {
  if (!dirty_ || !file_.is_open()) return;
  // On failure dirty_ stays set, so the next flush tries again.
  if (!file_.sync_data()) return failed(file_.error_text());
  dirty_ = false;
  failing_ = false;
}

void RecordTimes::failed(const std::string& why) {
  // One message per spell of failures: the flag is cleared by a flush that succeeds.
  if (failing_) return;
  failing_ = true;
  std::fprintf(stderr, "kvr: cannot write %s: %s; records sent late go without the time they were made\n",
               path_.c_str(), why.c_str());
  std::fflush(stderr);
}

}  // namespace kvr::sparkplug
