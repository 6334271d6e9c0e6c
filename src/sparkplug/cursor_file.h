// SPDX-License-Identifier: MIT

// "spcursor.dat": how far the broker has acknowledged the history records
// of the well the instrument keeps, for the edge node's store-and-forward
// (layout in docs/formats/spcursor.md). Small, replaced whole and durably
// (side file, flush, rename) whenever it moves, so that a power cut leaves
// the old cursor or the new one. It is written only after the broker has
// acknowledged what it claims: it may lag behind the broker, never lead.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "history/step_journal.h"

namespace kvr::sparkplug {

inline constexpr const char* kCursorFileName = "spcursor.dat";

struct Cursor {
  // The history file "hsdata.dat" the cursor is for: a cleared history (a
  // new file) is a new well and starts a new cursor.
  FileIdentity history;
  // The wells this node has forwarded, counted from 1: the number of the
  // well the cursor is for.
  uint32_t well = 1;
  // The records after the node first ran on this well: every record up to
  // this index has been acknowledged (-1: none yet).
  int32_t acked = -1;
  // The well as it was before the node first ran on it, sent after the
  // newer records, deepest first: the deepest record not yet acknowledged
  // (-1: none left).
  int32_t backfill_next = -1;
  // The bdSeq of the last session the broker accepted (255 before the
  // first, so that the first is 0).
  uint8_t bd_seq = 255;
  bool operator==(const Cursor&) const = default;
};

inline constexpr size_t kCursorBytes = 64;

std::array<uint8_t, kCursorBytes> encode_cursor(const Cursor& cursor);
// nullopt unless the bytes are a whole cursor with a good check.
std::optional<Cursor> decode_cursor(std::span<const uint8_t> bytes);

// The cursor in `file`. A file that is there but is no cursor (damaged, or
// not a regular file) is reported on stderr; a damaged one is told apart
// from none, since then nothing is known of what the broker has.
struct CursorFound {
  std::optional<Cursor> cursor;
  bool damaged = false;
};
CursorFound read_cursor(const std::filesystem::path& file);
// Replaces the file durably; false when the disk refused (the old one then
// stays).
bool write_cursor(const std::filesystem::path& file, const Cursor& cursor);

}  // namespace kvr::sparkplug
