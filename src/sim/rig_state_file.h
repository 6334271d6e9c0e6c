// SPDX-License-Identifier: MIT

// "rigsim.dat": the saved state of the rig simulator, kept in the working
// directory beside the instrument's own files, so that after a relaunch or
// a power cut the simulated rig goes on from where it was, as a real rig
// would have, and the instrument and the rig agree.
//
// The file holds two slots of kSlotBytes; each snapshot goes into the slot
// the previous one did not use, so a snapshot torn by a power cut leaves
// the one before it whole. A slot is
//   0   8 bytes   "KVRRIG01"
//   8   u64 LE    sequence number (the newest whole slot wins)
//   16  u32 LE    payload length
//   20  u32 LE    CRC-32 of the payload
//   24  payload   RigModel::save
// Snapshots are written through to the file at once (like the CMOS bytes);
// they are flushed to stable storage at most once a second and whenever
// the caller asks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "sim/rig_model.h"

namespace kvr::sim {

class RigStateFile {
 public:
  static constexpr const char* kFileName = "rigsim.dat";
  static constexpr size_t kSlotBytes = 512 * 1024;
  static constexpr size_t kHeaderBytes = 24;
  static constexpr double kFlushPeriod_s = 1.0;

  explicit RigStateFile(std::filesystem::path path) : path_(std::move(path)) {}

  enum class Found {
    kMissing,   // no file: a new rig
    kRestored,  // the newest whole snapshot is in the model
    kDamaged,   // a file without a whole snapshot (the model is unchanged)
  };
  Found restore(RigModel& rig);

  // Writes a snapshot of the rig; flushes it when `flush` is set or the
  // last flush is kFlushPeriod_s old. False, with error() saying why, when
  // the file cannot be written.
  bool save(const RigModel& rig, bool flush = false);
  const std::string& error() const { return error_; }

  const std::filesystem::path& path() const { return path_; }

 private:
  bool open_for_writing();

  std::filesystem::path path_;
  File file_;
  uint64_t sequence_ = 0;  // of the newest snapshot read or written
  double last_flush_s_ = -1e300;
  std::string error_;
  StateWriter out_;  // the slot being written: header, then the state
};

}  // namespace kvr::sim
