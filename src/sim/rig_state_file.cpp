// SPDX-License-Identifier: MIT

#include "sim/rig_state_file.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "shared/le_bytes.h"

namespace kvr::sim {
namespace {

// Keeps the rig's state across runs in two alternating slots of one file. save lays out header and
// payload in out_, then writes them to the slot picked by the parity of the sequence number;
// restore checks both slots and loads the highest-numbered one the model accepts. sequence_ ties
// the two together: restore has to come before the first save, or the numbering starts again at 1
// and an older snapshot with a higher number wins at the next restore.
constexpr char kMagic[8] = {'K', 'V', 'R', 'R', 'I', 'G', '0', '1'};

double monotonic_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Slot {
  uint64_t sequence = 0;
  std::span<const uint8_t> payload;
};

// The slot at `offset` of the file image, when it holds a whole snapshot.
std::optional<Slot> slot_at(const std::vector<uint8_t>& image, size_t offset) {
  const size_t header = RigStateFile::kHeaderBytes;
  if (image.size() < offset + header || std::memcmp(&image[offset], kMagic, sizeof kMagic) != 0) return std::nullopt;
  const uint64_t sequence = uint64_t{le::get_u32(&image[offset + 8])} | uint64_t{le::get_u32(&image[offset + 12])}
                                                                            << 32;
  const uint32_t length = le::get_u32(&image[offset + 16]);
  const uint32_t crc = le::get_u32(&image[offset + 20]);
  // The length is held to the slot first (at most 524264 bytes), so a wild value cannot upset the
  // sum after it, and the checksum reads nothing beyond the image.
  if (length > RigStateFile::kSlotBytes - header || image.size() < offset + header + length) return std::nullopt;
  std::span<const uint8_t> payload(&image[offset + header], length);
  if (crc32(payload) != crc) return std::nullopt;
  return Slot{sequence, payload};
}

}  // namespace

RigStateFile::Found RigStateFile::restore(RigModel& rig) {
  const auto image = read_file_prefix(path_, 2 * kSlotBytes);
  if (!image) return std::filesystem::exists(path_) ? Found::kDamaged : Found::kMissing;
  std::vector<Slot> slots;
  for (size_t k = 0; k < 2; ++k)
    if (auto s = slot_at(*image, k * kSlotBytes)) slots.push_back(*s);
  std::sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) { return a.sequence > b.sequence; });
  for (const Slot& s : slots) {
    StateReader in(s.payload);
    if (rig.load(in)) {
      // The next save counts on from the snapshot loaded: if 7 in slot 1 was refused and 6 loaded,
      // that save is 7 again and replaces the refused one, leaving 6 whole.
      sequence_ = s.sequence;
      return Found::kRestored;
    }
  }
  return Found::kDamaged;
}

bool RigStateFile::open_for_writing() {
  if (file_.is_open()) return true;
  file_ = File::open(path_, File::Open::kUpdate);
  if (file_.missing()) {
    file_ = File::open(path_, File::Open::kCreateNew);
    if (file_.is_open() && !sync_parent_directory(path_)) {
      error_ = "cannot flush the directory of " + path_.string();
      file_ = File();
      return false;
    }
  }
  if (!file_.is_open()) {
    error_ = "cannot open " + path_.string() + ": " + file_.error_text();
    return false;
  }
  return true;
}

bool RigStateFile::save(const RigModel& rig, bool flush) {
  out_.clear();
  for (size_t i = 0; i < kHeaderBytes; ++i) out_.u8(0);  // filled in below
  rig.save(out_);
  // Taken only after rig.save, since appending can move the buffer and would leave an earlier span
  // dangling.
  const std::span<uint8_t> slot = out_.bytes();
  const size_t length = slot.size() - kHeaderBytes;
  if (slot.size() > kSlotBytes) {
    error_ = "the rig's state (" + std::to_string(length) + " bytes) does not fit its slot";
    return false;
  }
  if (!open_for_writing()) return false;
  // sequence_ moves only once the write has succeeded, so a retry aims at the same slot and leaves
  // the other snapshot alone.
  const uint64_t sequence = sequence_ + 1;
  std::memcpy(slot.data(), kMagic, sizeof kMagic);
  le::put_u32(&slot[8], static_cast<uint32_t>(sequence));
  le::put_u32(&slot[12], static_cast<uint32_t>(sequence >> 32));
  le::put_u32(&slot[16], static_cast<uint32_t>(length));
  le::put_u32(&slot[20], crc32(slot.subspan(kHeaderBytes)));
  if (!file_.write_at((sequence % 2) * kSlotBytes, slot.data(), slot.size())) {
    error_ = "cannot write " + path_.string() + ": " + file_.error_text();
    file_ = File();  // opened afresh at the next save
    return false;
  }
  sequence_ = sequence;
  const double now = monotonic_seconds();
  // last_flush_s_ starts at -1e300, so the first save flushes whatever the caller asked.
  if (flush || now - last_flush_s_ >= kFlushPeriod_s) {
    if (!file_.sync_data()) {
      error_ = "cannot flush " + path_.string() + ": " + file_.error_text();
      file_ = File();
      return false;
    }
    last_flush_s_ = now;
  }
  return true;
}

}  // namespace kvr::sim
