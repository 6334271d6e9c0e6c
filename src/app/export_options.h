// SPDX-License-Identifier: MIT

// What kvr-export is asked to do: its command line, the stored hole depth
// it reads from the instrument's CMOS bytes, the limits of the alarm
// replay, and the outputs it refuses.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "acquisition/alarm_rules.h"
#include "history/history_export.h"

namespace kvr {

struct ExportOptions {
  std::string format = "las";  // las, csv, or the drawn log: pdf, svg, png
  std::filesystem::path workdir = ".";
  std::filesystem::path output;  // empty: standard output (also asked for with -o -)
  std::string cmos = "file";     // file (workdir/cmos.bin) or nvram
  std::optional<double> depth_m;
  std::optional<double> from_m, to_m;  // the depth range exported; unset: all
  int scale = 500;                     // the drawn log's 1:scale
  WellHeader header;
  bool help = false;
  bool version = false;
  // --alarms: the alarm rules replayed over the history instead of the
  // log, with the limits of --limits FILE (else the working directory's
  // "system.dat", else the built-in table).
  bool alarms = false;
  std::optional<std::filesystem::path> limits;
};

inline constexpr int32_t kMaxExportDepthUnits = 600000000;  // 6000 m, the instrument's limit

// False with a one-line reason in `error` for a bad command line.
bool parse_export_options(int argc, char** argv, ExportOptions& o, std::string& error);

// The stored hole depth JS (0.00001 m) from the instrument's CMOS bytes,
// read without opening them for writing; nothing, with a one-line reason,
// when they cannot be read or hold no depth in the instrument's range.
std::optional<int32_t> stored_hole_depth(const ExportOptions& o, std::string& error);

// The index of the last record to export: that of --depth, else of the
// stored hole depth; nothing, with a one-line reason, when there is none
// (no depth to be had, or a depth below 0.1 m).
std::optional<uint32_t> last_export_record(const ExportOptions& o, std::string& error);

// The limits the alarm replay judges against: those of --limits FILE,
// else of the working directory's "system.dat", else (with a note) the
// built-in table. Nothing, with a one-line reason, when the file --limits
// names cannot be read.
std::optional<AlarmLimits> replay_limits(const ExportOptions& o, std::string& error, std::string& note);

// Why the history file cannot be read (it is there but is no regular
// file: a FIFO would never answer); nothing when it can be tried.
std::optional<std::string> history_file_problem(const ExportOptions& o);

// The records of the extract between --from and --to (each unset: no
// bound); nothing, with a one-line reason, when none lies between.
std::optional<HistoryExtract> records_in_range(const HistoryExtract& extract, const ExportOptions& o,
                                               std::string& error);

// Why the output must not be written (one of the instrument's own files,
// or no regular file); nothing when it may.
std::optional<std::string> output_problem(const ExportOptions& o);

}  // namespace kvr
