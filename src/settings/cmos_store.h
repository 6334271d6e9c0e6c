// SPDX-License-Identifier: MIT

// The CMOS store: the instrument's 32-bit values in the battery-backed CMOS
// bytes, least significant byte at the lowest address.
//
// Byte map (CMOS addresses):
//   107–110  hook counter HHH            111–114  bit position ZTWZ
//   115–118  hole depth JS               119      status bits 1–4 (below)
//   120–123  access password (0 = none)
//
// The store reads the 128 bytes once when it is made and is from then on
// their only writer: loadcmos answers from that image, savecmos changes it.
// The positions change on almost every sampling cycle, so the changed
// bytes are held in the image and handed to the backend together, as one
// block, once a second of the instrument's clock (sync_if_due), and the
// backend is flushed (made durable) at most once a second of wall time
// while bytes wait; sync does both at once (shut-down, halt, clearing, a
// new password). On a rig the two seconds are the same: after a power cut
// the next start finds positions no older than about a second. A virtual
// clock's run hands the bytes over each simulated second, so that a run
// stopped dead finds them as a cut at that moment of its time would.
// A backend whose writes are durable the moment they are made (battery-
// backed CMOS RAM) is handed each value's changed bytes at once instead.
//
// A write or flush the backend refuses loses nothing: the image keeps the
// bytes, and every byte handed over since the last good flush goes out
// again at the next hand-over until the backend takes them. The failure
// episode (write_trouble) ends once it has taken them all; one that a
// flush refused ends only with a good flush.
//
// Addresses beyond 127 do not exist: their bytes read 0 and are not
// written.
#pragma once

#include <array>
#include <cstdint>

#include "platform/cmos_bytes.h"
#include "shared/write_trouble.h"

namespace kvr {

namespace cmos_map {
constexpr uint16_t kHHH = 107;
constexpr uint16_t kZTWZ = 111;
constexpr uint16_t kJS = 115;
constexpr uint16_t kStatus = 119;
constexpr uint16_t kPassword = 120;
}  // namespace cmos_map

class CmosStore {
 public:
  static constexpr int kBytes = 128;
  // Spacing of the hand-overs of changed bytes, in seconds of the
  // instrument's clock, and minimum spacing of two flushes while bytes are
  // waiting, in seconds of wall time.
  static constexpr double kWriteOutPeriodS = 1.0;
  static constexpr double kSyncPeriodS = 1.0;

  explicit CmosStore(CmosBytes& bytes);

  // The 32-bit value at add … add + 3.
  int32_t loadcmos(uint16_t add);
  // Stores data at add … add + 3 (only the bytes that change are written).
  void savecmos(uint16_t add, int32_t data);

  uint8_t load_byte(uint16_t add) const;
  void save_byte(uint16_t add, uint8_t value);

  // While bytes wait: hands the changed ones to the backend when the last
  // hand-over is at least kWriteOutPeriodS old on the instrument's clock
  // (clock_s, its monotonic reading), and flushes it when the last flush is
  // at least kSyncPeriodS old on the wall (wall_s, any monotonic time). The
  // first call with bytes waiting does both.
  void sync_if_due(double clock_s, double wall_s);
  // Hands over the changed bytes and flushes the backend now, if bytes wait.
  void sync();
  bool unsynced() const { return dirty_; }
  const WriteTrouble& write_trouble() const { return trouble_; }

 private:
  // Addresses are widened so that add + 3 never wraps back to address 0.
  uint8_t byte_at(int add) const;
  void put_byte(int add, uint8_t value);
  // The image's bytes first … last changed.
  void changed(int first, int last);
  // Hands the changed bytes to the backend as one block; with every
  // unflushed byte while a failure wants them written again. True when the
  // backend took them (or nothing was to be handed over).
  bool write_out();
  // Takes the backend's verdict on what was just handed over or flushed;
  // true when it took it.
  bool check_backend(bool flushed);

  CmosBytes& bytes_;
  std::array<uint8_t, kBytes> image_{};
  // Bytes changed or handed over and not yet flushed.
  bool dirty_ = false;
  // The bytes changed since the last hand-over.
  int changed_first_ = kBytes;
  int changed_last_ = -1;
  // The bytes handed over since the last good flush.
  int unsynced_first_ = kBytes;
  int unsynced_last_ = -1;
  // A write or flush failed: the unflushed bytes are to be handed over again.
  bool rewrite_due_ = false;
  // The failure was a flush: only a good flush ends the episode.
  bool flush_failed_ = false;
  WriteTrouble trouble_;
  bool written_once_ = false;
  double last_write_out_s_ = 0.0;
  bool synced_once_ = false;
  double last_sync_s_ = 0.0;
};

}  // namespace kvr
