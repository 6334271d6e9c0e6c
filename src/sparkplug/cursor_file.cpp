// SPDX-License-Identifier: MIT

#include "sparkplug/cursor_file.h"

#include "platform/files.h"
#include "shared/crc32.h"
#include "shared/le_bytes.h"

namespace kvr::sparkplug {
namespace {

// Packs the cursor into a fixed 64-byte record and takes it back only if size, magic, version,
// checksum and index ranges all hold. read_cursor and write_cursor put that record on disk and
// keep an absent cursor apart from a damaged one.
constexpr uint8_t kMagic[4] = {'K', 'V', 'R', 'C'};
constexpr uint32_t kVersion = 1;
// The checksum sits at offset 60 and covers bytes 0 to 59, including the unused zeros after
// bd_seq.
constexpr size_t kCheckOffset = kCursorBytes - 4;

}  // namespace

std::array<uint8_t, kCursorBytes> encode_cursor(const Cursor& c) {
  std::array<uint8_t, kCursorBytes> b{};
  std::copy(std::begin(kMagic), std::end(kMagic), b.begin());
  le::put_u32(b.data() + 4, kVersion);
  le::put_u64(b.data() + 8, c.history.device);
  le::put_u64(b.data() + 16, c.history.inode);
  le::put_u32(b.data() + 24, c.well);
  le::put_i32(b.data() + 28, c.acked);
  le::put_i32(b.data() + 32, c.backfill_next);
  b[36] = c.bd_seq;
  le::put_u32(b.data() + kCheckOffset, crc32(b.data(), kCheckOffset));
  return b;
}

std::optional<Cursor> decode_cursor(std::span<const uint8_t> b) {
  // The size is compared first because the reads after it use fixed offsets.
  if (b.size() != kCursorBytes || !std::equal(std::begin(kMagic), std::end(kMagic), b.begin()) ||
      le::get_u32(b.data() + 4) != kVersion || le::get_u32(b.data() + kCheckOffset) != crc32(b.data(), kCheckOffset))
    return std::nullopt;
  Cursor c;
  c.history.device = static_cast<uint64_t>(le::get_i64(b.data() + 8));
  c.history.inode = static_cast<uint64_t>(le::get_i64(b.data() + 16));
  c.well = le::get_u32(b.data() + 24);
  c.acked = le::get_i32(b.data() + 28);
  c.backfill_next = le::get_i32(b.data() + 32);
  c.bd_seq = b[36];
  // Record indices are 16-bit; anything else is no cursor of this program.
  if (c.acked < -1 || c.acked > 65535 || c.backfill_next < -1 || c.backfill_next > 65535) return std::nullopt;
  return c;
}

CursorFound read_cursor(const std::filesystem::path& file) {
  remove_side_file(file);
  CursorFound found;
  // One byte more than a cursor is asked for, so a longer file shows up as 65 bytes and is refused
  // instead of passing on its first 64.
  const auto bytes = read_file_prefix(file, kCursorBytes + 1);
  if (!bytes) return found;
  found.cursor = decode_cursor(*bytes);
  if (!found.cursor) {
    // EdgeNode::start acts on this flag: after damage acked starts at -1, whereas with no cursor
    // at all it starts at the newest record.
    found.damaged = true;
    report_unusable_file(file, "not a Sparkplug cursor of this program", "every record of the well is sent again");
  }
  return found;
}

bool write_cursor(const std::filesystem::path& file, const Cursor& cursor) {
  const auto bytes = encode_cursor(cursor);
  return replace_file_durably(file, bytes);
}

}  // namespace kvr::sparkplug
