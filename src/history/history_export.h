// SPDX-License-Identifier: MIT

// The depth history of a working directory for other programs: a LAS 2.0
// well log (the exchange format of well-logging software) or CSV for
// spreadsheets, one line per 0.1 m record.
//
// What is exported: the records from the first one the instrument ever
// wrote up to the record of the stored hole depth. A record never written
// holds six zeros (as the history file is created); inside that range such
// a record is exported as a line of NULL values (LAS: -999.25, CSV: empty
// cells) rather than as zeros that look like data. In a written record a
// zero is a true value (no flow with the pumps off, no weight off bottom);
// only a value that is not a number (a damaged file) is NULL by itself.
//
// Reading never disturbs an instrument that writes the file at that
// moment: the file is opened for reading only, nothing is locked or
// created, and the records are read again until two readings agree, so a
// record caught in the middle of its write is not exported torn.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "history/history_record.h"

namespace kvr {

struct HistoryExtract {
  uint32_t first = 0;  // record index of records[0]
  std::vector<std::array<float, kRecordFields>> records;
};

// The records of "hsdata.dat" in dir from the first written one up to
// record `last`. On failure (no file, unreadable, nothing written) returns
// nothing with a one-line reason in `error`; a file too short for `last`
// or of a size no history file has gives the records it holds (the rest
// unwritten) and a one-line note in `warning`.
std::optional<HistoryExtract> read_history_for_export(const std::filesystem::path& dir, uint32_t last,
                                                      std::string& error, std::string& warning);

// True when the record holds what a created file holds: six zeros.
bool never_written(const std::array<float, kRecordFields>& record);

// Header fields of the log's well section; empty where not given.
struct WellHeader {
  std::string company;   // COMP
  std::string well;      // WELL
  std::string field;     // FLD
  std::string location;  // LOC
  std::string province;  // PROV
  std::string service;   // SRVC
  std::string date;      // DATE
  std::string uwi;       // UWI, the unique well identifier
};

// Null when the value can go into a LAS header line; otherwise the reason
// (a control character, which would break the line, or a colon, which a
// reader takes for the start of the description).
std::optional<std::string> header_value_problem(const std::string& value);

inline constexpr double kLasNull = -999.25;

// The LAS 2.0 text (~V VERS 2.0, WRAP NO; ~W; ~C with DEPT first and the
// six record fields; ~A one line per record). The extract must hold at
// least one record.
std::string las_text(const HistoryExtract& extract, const WellHeader& header);
// CSV with a header row; NULL values are empty cells.
std::string csv_text(const HistoryExtract& extract);

}  // namespace kvr
