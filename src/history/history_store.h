// SPDX-License-Identifier: MIT

// The history store: 60160 records of six fields in memory (six blocks of
// memory in the accounting of the handles HAND and _LargestXMS), mirrored
// record by record in "hsdata.dat", plus the per-record stop times the lag
// depth needs, kept in a companion file; a step reaches both files through
// HistoryFiles, at the cost of one flush. Memory holds the records and
// stop times in the files' own byte layout, so that the start-up load
// reads each file straight into it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "history/history_files.h"
#include "shared/state.h"
#include "shared/write_trouble.h"
#include "ui/kit.h"

namespace kvr {

class HistoryStore {
 public:
  static constexpr int kBlockKb = 235;
  static constexpr uint32_t kEntries = 60160;  // 235 KB / 4 bytes

  // `dir` is the working directory that holds "hsdata.dat".
  HistoryStore(State& st, ui::Kit& kit, std::filesystem::path dir);

  // Allocates the six blocks (GETXMS ≠ 0), opens or creates the file and
  // loads records 0 … JS/10000 − 1 with the progress window, and the record
  // of the step the hole depth stands in (by the sampling cycle's index).
  // Each file is read in one call straight into memory; the window shows
  // the percentage of every thousandth record and is presented when it
  // changes, the first before the files are read. Steps the journal holds that a power cut kept from the
  // files are laid over the loaded records and written into the files;
  // the record of the newest of them is loaded too.
  // 1 = loaded, 0 = not enough memory.
  int loaddisk(int GETXMS);
  // After loaddisk: the index of the newest step on stable storage, from
  // the step journal (the step the hole had reached when the last record
  // was written, which a power cut may have kept from the CMOS positions).
  // Nothing when the journal holds none, or none within the 6000 m limit.
  std::optional<uint16_t> newest_durable_step() const;
  // Stores YYY[tab[k]] (k = 0..5) at record index JS in memory, then in the
  // file, durably; also the step's stop time YYY[yyy::kStopTime] in the
  // companion file. A record the disk refuses is kept and written again at
  // the next savedata or retry_pending, and the failure episode is kept in
  // write_trouble(). Nothing here waits for the operator: it runs inside the
  // sampling cycle.
  void savedata(uint16_t JS);
  // *p ← field HAN of record JS; _ErrorNo ≠ 0 (and *p unchanged) when the
  // index or field lies outside the store.
  void loaddata(int HAN, uint16_t JS, float* p);
  // The stop time (added time) stored for record JS; _ErrorNo as loaddata.
  void load_added_time(uint16_t JS, float* p);
  // Whether record JS holds anything. A record never written is six zeros
  // (the files are created all zero), whatever the step's stop time.
  bool has_record(uint16_t JS) const;
  // Releases the six blocks (shut-down, upgrade).
  void free_blocks();

  // Writes again the records whose file write failed. True when none is
  // left waiting; cheap when nothing is waiting.
  bool retry_pending();
  // Records (in either file) still waiting to be written.
  size_t pending_writes() const { return files_.pending(); }
  // The failure episode of the record writes: from a refused write until
  // everything kept has been written.
  const WriteTrouble& write_trouble() const { return write_trouble_; }

  // Called after each percentage of the start-up load has been drawn (and
  // presented, unless a frame went out less than 1/60 s before), with the
  // text drawn, while the progress window is on the screen.
  std::function<void(const std::string&)> progress_shown;

  int16_t _ErrorNo = 0;
  // The largest block of memory the store may take, in KB (the kit's
  // _LargestXMS); lowered by tests to show the "NO XMS" path.
  int16_t _LargestXMS = 6 * kBlockKb;
  std::array<int16_t, 6> HAND{};

 private:
  void after_file_writes(bool written);

  State& st_;
  ui::Kit& kit_;
  std::filesystem::path dir_;

  // kEntries records of kRecordBytes, and kEntries stop times of
  // kStopTimeBytes, laid out as in the files; null while not allocated.
  std::unique_ptr<uint8_t[]> records_;
  std::unique_ptr<uint8_t[]> stop_times_;
  HistoryFiles files_;
  WriteTrouble write_trouble_;
};

}  // namespace kvr
