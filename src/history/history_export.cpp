// SPDX-License-Identifier: MIT

#include "history/history_export.h"

#include <cmath>
#include <cstdio>

#include "platform/files.h"
#include "shared/printable.h"

namespace kvr {
namespace {

// How often the records are read while they keep changing under the
// reader (an instrument writing a record a few times a second).
constexpr int kReadings = 8;

// One row serves both writers: LAS takes the mnemonic, unit and description, CSV takes csv_name,
// and both print with the same decimals.
struct Curve {
  const char* mnemonic;
  const char* unit;
  const char* description;
  const char* csv_name;
  int decimals;
};

// Field k of a record is curve k + 1; DEPT comes first.
constexpr Curve kDepth = {"DEPT", "M", "HOLE DEPTH AT THE END OF THE 0.1 M STEP", "depth_m", 1};
// The order must be that of the record's fields, because the writers print r[k] with the decimals
// of kCurves[k] and take the column headings from the same sequence.
constexpr std::array<Curve, kRecordFields> kCurves = {{
    {"DTIM", "MIN", "DRILLING TIME OF THE 0.1 M STEP", "drilling_time_min", 4},
    {"TGAS", "%", "TOTAL HYDROCARBON PEAK OF THE STEP", "gas_peak_pct", 4},
    {"FLOW", "%", "RETURN FLOW", "return_flow_pct", 2},
    {"LAGD", "M", "LAG DEPTH", "lag_depth_m", 2},
    {"HKLD", "KN", "HOOK LOAD", "hook_load_kN", 2},
    {"WOB", "KN", "WEIGHT ON BIT", "weight_on_bit_kN", 2},
}};

// The format must hold exactly one conversion with a * precision, since the int is passed before
// the double. The largest finite float has 39 digits before the point, so with a sign and 4
// decimals it takes 45 characters and fits the buffer.
std::string format(const char* fmt, double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, decimals, v);
  return buf;
}

// Records are 0.1 m apart and record 0 lies at depth 0, so record 1234 is at 123.4 m.
double depth_of(uint32_t record) { return record / 10.0; }

// A LAS header line: mnemonic and unit, the value, the description after
// the colon.
std::string header_line(const char* mnemonic, const char* unit, const std::string& value, const char* description) {
  char head[32];
  std::snprintf(head, sizeof head, " %-4s.%-4s ", mnemonic, unit);
  // The value right-aligned in 20 columns, and whole however long it is.
  std::string line = head;
  // A value longer than 20 characters pushes the colon to the right instead of being cut.
  if (value.size() < 20) line.append(20 - value.size(), ' ');
  return line + value + " : " + description + "\n";
}

}  // namespace

// Negative zero compares equal to zero and counts as unwritten. NaN compares unequal, so a record
// holding one counts as written and its other values are still exported.
bool never_written(const std::array<float, kRecordFields>& record) {
  for (float v : record)
    if (v != 0.0f) return false;
  return true;
}

// Works in three steps: check the file and its size, read the bytes until two readings agree, then
// decode them from the first written record on. An odd size only sets the warning and the export
// goes on; an error always comes with an empty result.
std::optional<HistoryExtract> read_history_for_export(const std::filesystem::path& dir, uint32_t last,
                                                      std::string& error, std::string& warning) {
  const std::filesystem::path path = dir / kHistoryFileName;
  const std::string name = printable(path.string());
  File file = File::open(path, File::Open::kRead);
  if (!file.is_open()) {
    error = file.missing() ? "there is no history file " + name : "cannot read " + name + ": " + file.error_text();
    return std::nullopt;
  }
  const auto facts = file.facts();
  if (!facts || !facts->regular) {
    error = name + " is not a history file (not a regular file)";
    return std::nullopt;
  }
  // Record numbers start at 0, so a last record of 99 needs 100 records. Widening before the
  // addition keeps the largest 32-bit number from wrapping to 0.
  const uint64_t wanted = (uint64_t{last} + 1) * kRecordBytes;
  if (facts->bytes < wanted) {
    warning = name + " holds " + std::to_string(facts->bytes / kRecordBytes) +
              " records, the stored hole depth needs " + std::to_string(last + 1) +
              ": the records beyond its end are exported as NULL";
  } else if (facts->bytes != uint64_t{kCreatedRecords} * kRecordBytes &&
             facts->bytes != uint64_t{kCreatedRecords + 1} * kRecordBytes) {
    warning = name + " is " + std::to_string(facts->bytes) + " bytes, a history file " +
              std::to_string(uint64_t{kCreatedRecords} * kRecordBytes) + ": it may be damaged";
  }

  std::vector<uint8_t> image(wanted), again(wanted);
  auto read_all = [&](std::vector<uint8_t>& out) {
    // The two buffers are swapped between readings, so without this a shorter reading could show
    // bytes of an older one past its end.
    std::fill(out.begin(), out.end(), 0);
    return file.read_at(0, out.data(), out.size());
  };
  size_t got = read_all(image);
  for (int k = 1; k < kReadings; ++k) {
    const size_t got_again = read_all(again);
    // The lengths are compared as well because the unread tail is zero in both buffers: a file
    // that has just grown by zeros gives equal bytes but a different count.
    if (got_again == got && again == image) break;
    // After the swap image holds the newest reading, and got must follow it. If no two readings in
    // a row agree, the last one made is used.
    image.swap(again);
    got = got_again;
  }

  // A record the file holds only part of (a file cut inside its last
  // record) is not taken for data: it counts as never written, like the
  // records beyond the end.
  const uint32_t whole = static_cast<uint32_t>(got / kRecordBytes);
  HistoryExtract extract;
  bool started = false;
  for (uint32_t j = 0; j <= last; ++j) {
    std::array<float, kRecordFields> r{};
    if (j < whole)
      for (int k = 0; k < kRecordFields; ++k) r[k] = le::get_f32(&image[size_t{j} * kRecordBytes + 4 * k]);
    // Only the leading unwritten records are dropped. Later ones are kept so that records[i] is
    // always record first + i: with 5 written, 6 unwritten and 7 the last, first is 5 and three
    // records are returned.
    if (!started && never_written(r)) continue;
    if (!started) extract.first = j;
    started = true;
    extract.records.push_back(r);
  }
  if (!started) {
    error = "no record of " + name + " up to the stored hole depth (" + format("%.*f", depth_of(last), 1) +
            " m) has been written";
    return std::nullopt;
  }
  return extract;
}

std::optional<std::string> header_value_problem(const std::string& value) {
  // The unsigned type matters: as signed char, bytes from 0x80 up would be negative and be refused
  // as control characters, and with them all non-ASCII text. Tabs are refused, and an empty value
  // passes.
  for (unsigned char c : value) {
    if (c < 0x20 || c == 0x7F) return "it holds a control character";
    if (c == ':') return "a colon in a LAS header value reads as the start of its description";
  }
  return std::nullopt;
}

// The header values are written as they stand, so they should have been put through
// header_value_problem beforehand.
std::string las_text(const HistoryExtract& extract, const WellHeader& header) {
  // Needs at least one record, or the subtraction would wrap. With first 5 and three records, last
  // is 7 and the STOP line reads 0.7000.
  const uint32_t last = extract.first + static_cast<uint32_t>(extract.records.size()) - 1;
  std::string out;
  out += "~VERSION INFORMATION\n";
  out += header_line("VERS", "", "2.0", "CWLS LOG ASCII STANDARD - VERSION 2.0");
  out += header_line("WRAP", "", "NO", "ONE LINE PER DEPTH STEP");
  out += "~WELL INFORMATION\n";
  out += "#MNEM.UNIT                  DATA : DESCRIPTION\n";
  out += header_line("STRT", "M", format("%.*f", depth_of(extract.first), 4), "START DEPTH");
  out += header_line("STOP", "M", format("%.*f", depth_of(last), 4), "STOP DEPTH");
  out += header_line("STEP", "M", "0.1000", "STEP");
  out += header_line("NULL", "", format("%.*f", kLasNull, 2), "NULL VALUE");
  out += header_line("COMP", "", header.company, "COMPANY");
  out += header_line("WELL", "", header.well, "WELL");
  out += header_line("FLD", "", header.field, "FIELD");
  out += header_line("LOC", "", header.location, "LOCATION");
  out += header_line("PROV", "", header.province, "PROVINCE");
  out += header_line("SRVC", "", header.service, "SERVICE COMPANY");
  out += header_line("DATE", "", header.date, "LOG DATE");
  out += header_line("UWI", "", header.uwi, "UNIQUE WELL ID");
  out += "~CURVE INFORMATION\n";
  out += "#MNEM.UNIT                  API CODE : CURVE DESCRIPTION\n";
  out += header_line(kDepth.mnemonic, kDepth.unit, "", kDepth.description);
  for (const Curve& c : kCurves) out += header_line(c.mnemonic, c.unit, "", c.description);
  char columns[128];
  // The heading widths match the data lines: "~A" and 7 columns equal the 9 of the depth, and each
  // further curve takes a space and 10 columns in both. In all that is 9 + 6 × 11 = 75 characters,
  // well inside the buffer.
  int at = std::snprintf(columns, sizeof columns, "~A%7s", kDepth.mnemonic);
  for (const Curve& c : kCurves)
    at += std::snprintf(columns + at, sizeof columns - static_cast<size_t>(at), " %10s", c.mnemonic);
  out += std::string(columns) + "\n";
  for (size_t i = 0; i < extract.records.size(); ++i) {
    const auto& r = extract.records[i];
    const bool empty = never_written(r);
    out += format("%9.*f", depth_of(extract.first + static_cast<uint32_t>(i)), kDepth.decimals);
    for (int k = 0; k < kRecordFields; ++k) {
      // An unwritten record makes the whole line NULL but keeps its depth, so the constant step of
      // the header holds. In a written record only NaN and infinities are replaced.
      const bool null = empty || !std::isfinite(r[k]);
      // NULL is printed with 2 decimals whatever the curve uses, so that it has the same text as
      // the NULL line of the header.
      out += " " + (null ? format("%10.*f", kLasNull, 2) : format("%10.*f", r[k], kCurves[k].decimals));
    }
    out += "\n";
  }
  return out;
}

std::string csv_text(const HistoryExtract& extract) {
  std::string out = kDepth.csv_name;
  for (const Curve& c : kCurves) out += std::string(",") + c.csv_name;
  out += "\n";
  for (size_t i = 0; i < extract.records.size(); ++i) {
    const auto& r = extract.records[i];
    const bool empty = never_written(r);
    out += format("%.*f", depth_of(extract.first + static_cast<uint32_t>(i)), kDepth.decimals);
    for (int k = 0; k < kRecordFields; ++k) {
      out += ",";
      // The comma is already out, so an empty cell keeps its place: an unwritten record 6 becomes
      // "0.6,,,,,,".
      if (!empty && std::isfinite(r[k])) out += format("%.*f", r[k], kCurves[k].decimals);
    }
    out += "\n";
  }
  return out;
}

}  // namespace kvr
