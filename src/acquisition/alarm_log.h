// SPDX-License-Identifier: MIT

// "alarms.log" in the working directory: one line for each alarm event
// (raised, acknowledged, cleared), appended and flushed to disk as it
// happens, readable by a person and by a CSV reader. A new file begins with
// its header line:
//
//   date,time,event,alarm,value,limit,unit,hole_depth_m,bit_position_m
//   2024-03-15,09:07:12,raised,gas,2.61,2.50,%,1500.42,1500.42
//
// A write or flush the disk refuses loses nothing: the lines wait in memory
// (up to kMostWaiting bytes; later ones are counted and told on stderr) and
// go out, in order, at the next event or retry; meanwhile the failure
// episode stands (WriteTrouble: one line on stderr, the operator's notice)
// and nothing else of the instrument stops.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "shared/write_trouble.h"

namespace kvr {

class AlarmLog {
 public:
  static constexpr const char* kFileName = "alarms.log";
  static constexpr const char* kHeader = "date,time,event,alarm,value,limit,unit,hole_depth_m,bit_position_m\n";
  static constexpr size_t kMostWaiting = 1 << 20;

  explicit AlarmLog(std::filesystem::path file);

  // Appends one line (with its line end) and flushes it.
  void write(const std::string& line);
  // Writes and flushes what waits; nothing when nothing does.
  void retry();
  const WriteTrouble& trouble() const { return trouble_; }

 private:
  bool open();
  void write_waiting();

  std::filesystem::path path_;
  File file_;
  bool directory_flushed_ = false;  // since the file was opened
  std::string waiting_;
  long not_kept_ = 0;  // lines dropped since the disk last took the log
  WriteTrouble trouble_;
};

}  // namespace kvr
