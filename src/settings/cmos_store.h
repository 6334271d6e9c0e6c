// The CMOS store: the instrument's 32-bit values in the battery-backed CMOS
// bytes, least significant byte at the lowest address.
//
// Byte map (CMOS addresses):
//   107–110  hook counter HHH            111–114  bit position ZTWZ
//   115–118  hole depth JS               119      status bits 1–4 (below)
//   120–123  access password (0 = none)
//
// The store reads the 128 bytes once when it is made and is from then on
// their only writer: loadcmos answers from that image, savecmos hands the
// backend only the bytes that differ from it. The backend writes them
// through at once; making them durable (a flush of the medium) costs more,
// so it is done by sync_if_due at most about once a second while bytes are
// waiting, and by sync at shut-down or before a halt. After a power cut
// the next start therefore finds positions no older than about a second.
//
// A write or flush the backend refuses loses nothing: the image keeps the
// bytes, and every byte handed over since the last good flush goes out
// again with the next write and at every due flush until the backend takes
// them. The failure episode (write_trouble) ends once it has taken them
// all; one that a flush refused ends only with a good flush.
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
  // Minimum spacing of two flushes while bytes are waiting, in seconds.
  static constexpr double kSyncPeriodS = 1.0;

  explicit CmosStore(CmosBytes& bytes);

  // The 32-bit value at add … add + 3.
  int32_t loadcmos(uint16_t add);
  // Stores data at add … add + 3 (only the bytes that change are written).
  void savecmos(uint16_t add, int32_t data);

  uint8_t load_byte(uint16_t add) const;
  void save_byte(uint16_t add, uint8_t value);

  // Flushes the backend if bytes are waiting and the last flush is at least
  // kSyncPeriodS old (now_seconds: any monotonic time in seconds).
  void sync_if_due(double now_seconds);
  // Flushes the backend now if bytes are waiting.
  void sync();
  bool unsynced() const { return dirty_; }
  const WriteTrouble& write_trouble() const { return trouble_; }

 private:
  // Addresses are widened so that add + 3 never wraps back to address 0.
  uint8_t byte_at(int add) const;
  void put_byte(int add, uint8_t value);
  // Hands the image's bytes first … last to the backend, as one block or
  // (a single byte) byte-wise; with every unflushed byte, as one block,
  // while a failure wants them written again.
  void hand_over(int first, int last, bool as_block);
  // Takes the backend's verdict on what was just handed over or flushed;
  // true when it took it.
  bool check_backend(bool flushed);

  CmosBytes& bytes_;
  std::array<uint8_t, kBytes> image_{};
  bool dirty_ = false;
  // The bytes handed over since the last good flush.
  int unsynced_first_ = kBytes;
  int unsynced_last_ = -1;
  // A write or flush failed: the unflushed bytes are to be handed over again.
  bool rewrite_due_ = false;
  // The failure was a flush: only a good flush ends the episode.
  bool flush_failed_ = false;
  WriteTrouble trouble_;
  bool synced_once_ = false;
  double last_sync_s_ = 0.0;
};

}  // namespace kvr
