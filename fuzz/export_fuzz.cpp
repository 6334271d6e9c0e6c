// SPDX-License-Identifier: MIT

// kvr-export's input: its command line, "hsdata.dat" and `cmos.bin` (the
// stored hole depth), read through the export's reader and written as LAS
// and as CSV. The input is a bundle of three parts: the arguments (each
// ended by a NUL byte), "hsdata.dat", `cmos.bin` (absent: no such file).
// The working directory is a scratch directory named as --workdir asks
// (its last part, in the scratch directory); the CMOS bytes always come
// from its `cmos.bin`.
//
// Promises checked: every message is one clean line; options taken hold
// values the program can act on; the files are only read, and nothing is
// created beside them; the records exported run from the first one
// written to that of the hole depth, each as the file holds it (a record
// the file holds only part of, or none of, is never written); the LAS
// text has its sections, one header line for each field with the value as
// given, and one line of seven numbers a record, each the record's value
// to its decimals, NULL exactly where the record was never written or
// the value is not a number; the CSV text has its header row and one row
// of seven cells a record, empty exactly where LAS has NULL; the output is
// refused exactly when it names one of the instrument's files; the alarm
// replay over the records, against the built-in limits and those of the
// simulated rig, lists each alarm's events raised and cleared in turn, at
// records of the extract, in rows of seven cells.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "acquisition/alarm_replay.h"
#include "app/export_options.h"
#include "app/tool_files.h"
#include "fuzz_support.h"
#include "history/history_export.h"
#include "shared/le_bytes.h"

using namespace kvr;

namespace {

using Record = std::array<float, kRecordFields>;

std::vector<std::string> split(const std::string& text, char at) {
  std::vector<std::string> out;
  std::string piece;
  for (char c : text) {
    if (c == at) {
      out.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  out.push_back(piece);
  return out;
}

std::string trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The name the scratch working directory gets from --workdir.
std::string directory_name(const std::filesystem::path& asked) {
  std::string name = asked.filename().string();
  for (char& c : name)
    if (c == '/') c = '_';
  return name.empty() || name == "." || name == ".." ? "w" : name;
}

// Record j as the export must give it: the file's bytes where the file
// holds the whole record, six zeros otherwise.
Record record_of(const fuzz::Bytes& file, uint32_t j) {
  Record r{};
  const size_t at = size_t{j} * kRecordBytes;
  if (file.size() >= at + kRecordBytes)
    for (int k = 0; k < kRecordFields; ++k) r[k] = le::get_f32(&file[at + 4 * static_cast<size_t>(k)]);
  return r;
}

bool same_bits(const Record& a, const Record& b) { return std::memcmp(a.data(), b.data(), sizeof a) == 0; }

constexpr int kDecimals[kRecordFields] = {4, 4, 2, 2, 2, 2};

bool is_null(const Record& r, int k) { return never_written(r) || !std::isfinite(r[k]); }

// A number the text gives for a value shown to `decimals`.
void require_value(const std::string& text, float v, int decimals) {
  char* end = nullptr;
  const double shown = std::strtod(text.c_str(), &end);
  fuzz::require(!text.empty() && *end == '\0', "a value is a number");
  const double step = std::pow(10.0, -decimals);
  fuzz::require(std::fabs(shown - v) <= 0.5 * step * (1 + 1e-9) + std::fabs(static_cast<double>(v)) * 1e-15,
                "a value is the record's to its decimals");
}

void require_depth(const std::string& text, uint32_t j) {
  char want[32];
  std::snprintf(want, sizeof want, "%.1f", j / 10.0);
  fuzz::require(text == want, "the depth of a line is that of its record");
}

void check_las(const std::string& las, const HistoryExtract& e, const WellHeader& h) {
  fuzz::require(!las.empty() && las.back() == '\n', "the LAS text ends with a line end");
  std::vector<std::string> lines = split(las, '\n');
  lines.pop_back();
  const size_t header_lines = 27;
  fuzz::require(lines.size() == header_lines + e.records.size(), "the LAS text has its header and a line a record");
  fuzz::require(lines[0] == "~VERSION INFORMATION" && lines[3] == "~WELL INFORMATION" &&
                    lines[17] == "~CURVE INFORMATION" && lines[26].rfind("~A", 0) == 0,
                "the LAS sections in their places");
  // The header lines: mnemonic, unit, value, one colon, description.
  const std::pair<size_t, const std::string*> given[] = {{9, &h.company},   {10, &h.well},     {11, &h.field},
                                                         {12, &h.location}, {13, &h.province}, {14, &h.service},
                                                         {15, &h.date},     {16, &h.uwi}};
  for (size_t i = 1; i < header_lines - 1; ++i) {
    const std::string& l = lines[i];
    if (i == 3 || i == 4 || i == 17 || i == 18) continue;  // section and comment lines
    fuzz::require(l.size() > 11 && l[0] == ' ' && l[5] == '.', "a header line starts with its mnemonic");
    fuzz::require(std::count(l.begin(), l.end(), ':') == 1, "a header line has one colon");
  }
  for (auto [i, value] : given) {
    const std::string& l = lines[i];
    fuzz::require(trimmed(l.substr(10, l.find(':') - 10)) == trimmed(*value), "a header value is as given");
  }
  for (size_t i = 0; i < e.records.size(); ++i) {
    std::istringstream row(lines[header_lines + i]);
    std::vector<std::string> cells;
    for (std::string c; row >> c;) cells.push_back(c);
    fuzz::require(cells.size() == 1 + kRecordFields, "a LAS line has seven numbers");
    const uint32_t j = e.first + static_cast<uint32_t>(i);
    require_depth(cells[0], j);
    for (int k = 0; k < kRecordFields; ++k) {
      if (is_null(e.records[i], k))
        fuzz::require(cells[static_cast<size_t>(k) + 1] == "-999.25", "NULL where there is no value");
      else
        require_value(cells[static_cast<size_t>(k) + 1], e.records[i][k], kDecimals[k]);
    }
  }
}

void check_csv(const std::string& csv, const HistoryExtract& e) {
  fuzz::require(!csv.empty() && csv.back() == '\n', "the CSV text ends with a line end");
  std::vector<std::string> lines = split(csv, '\n');
  lines.pop_back();
  fuzz::require(lines.size() == 1 + e.records.size(), "the CSV text has its header row and a row a record");
  fuzz::require(
      lines[0] == "depth_m,drilling_time_min,gas_peak_pct,return_flow_pct,lag_depth_m,hook_load_kN,weight_on_bit_kN",
      "the CSV header row");
  for (size_t i = 0; i < e.records.size(); ++i) {
    const std::vector<std::string> cells = split(lines[1 + i], ',');
    fuzz::require(cells.size() == 1 + kRecordFields, "a CSV row has seven cells");
    require_depth(cells[0], e.first + static_cast<uint32_t>(i));
    for (int k = 0; k < kRecordFields; ++k) {
      const std::string& c = cells[static_cast<size_t>(k) + 1];
      if (is_null(e.records[i], k))
        fuzz::require(c.empty(), "an empty cell where there is no value");
      else
        require_value(c, e.records[i][k], kDecimals[k]);
    }
  }
}

void check_replay(const HistoryExtract& e, const AlarmLimits& limits) {
  const std::vector<ReplayedEvent> events = replay_alarms(e, limits);
  std::array<bool, kAlarmKinds> raised{};
  for (const ReplayedEvent& r : events) {
    fuzz::require(r.record >= e.first && r.record < e.first + e.records.size(), "an event at a record of the extract");
    bool& up = raised[static_cast<size_t>(r.event.kind)];
    fuzz::require(up == (r.event.what == AlarmEvent::What::kCleared), "an alarm is raised and cleared in turn");
    up = !up;
  }
  const std::string csv = replay_csv(events);
  std::vector<std::string> lines = split(csv, '\n');
  fuzz::require(lines.back().empty(), "every row ends its line");
  lines.pop_back();
  fuzz::require(
      lines.size() == events.size() + 1 && lines.front() == "hole_depth_m,lag_depth_m,event,alarm,value,limit,unit",
      "a header row and one row an event");
  for (const std::string& line : lines) fuzz::require(split(line, ',').size() == 7, "seven cells a row");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Scratch scratch;
  scratch.clear();
  const auto parts = fuzz::split_bundle(data, size, 3);
  std::vector<std::string> words = {"kvr-export"};
  if (parts[0] && !parts[0]->empty()) {
    std::string args(parts[0]->begin(), parts[0]->end());
    if (args.back() == '\0') args.pop_back();
    for (const std::string& w : split(args, '\0')) words.push_back(w);
  }
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  ExportOptions o;
  std::string error;
  if (!parse_export_options(static_cast<int>(words.size()), argv.data(), o, error)) {
    fuzz::require(!error.empty() && fuzz::one_clean_line(error, false), "a refusal is one clean line");
    o = ExportOptions();  // the reader is fuzzed all the same
  } else {
    fuzz::require(o.format == "las" || o.format == "csv", "a known format");
    fuzz::require(o.cmos == "file" || o.cmos == "nvram", "a known CMOS");
    fuzz::require(!o.depth_m || (*o.depth_m >= 0.0 && *o.depth_m <= 6000.0), "a depth within the instrument's range");
    for (const std::string* v : {&o.header.company, &o.header.well, &o.header.field, &o.header.location,
                                 &o.header.province, &o.header.service, &o.header.date, &o.header.uwi})
      fuzz::require(!header_value_problem(*v), "a header value taken fits its line");
  }

  const std::filesystem::path dir = scratch / directory_name(o.workdir);
  std::filesystem::create_directory(dir);
  const auto& history = parts[1];
  const auto& cmos = parts[2];
  if (history) fuzz::put_file(dir / kHistoryFileName, *history);
  if (cmos) fuzz::put_file(dir / "cmos.bin", *cmos);
  o.workdir = dir;
  o.cmos = "file";

  // The output, in the working directory: refused exactly when it is one
  // of the instrument's own files.
  if (!o.output.empty()) {
    const std::string name = directory_name(o.output);
    const auto output = o.output;
    o.output = dir / name;
    const auto why = output_problem(o);
    const bool own =
        std::any_of(std::begin(kInstrumentFiles), std::end(kInstrumentFiles), [&](const char* f) { return name == f; });
    fuzz::require(why.has_value() == own, "the output is refused exactly when it is the instrument's own");
    if (why) fuzz::require(fuzz::one_clean_line(*why, false), "a refused output is told in one clean line");
    o.output = output;
  }

  const auto last = last_export_record(o, error);
  std::string warning;
  const auto extract = last ? read_history_for_export(dir, *last, error, warning) : std::nullopt;
  fuzz::require(fuzz::get_file(dir / kHistoryFileName) == history, "exporting leaves hsdata.dat as it was");
  fuzz::require(fuzz::get_file(dir / "cmos.bin") == cmos, "exporting leaves cmos.bin as it was");
  fuzz::require(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()) ==
                    (history ? 1 : 0) + (cmos ? 1 : 0),
                "exporting creates nothing");
  if (!extract) {
    fuzz::require(!error.empty() && fuzz::one_clean_line(error, false), "a failed export says why in one clean line");
    if (last && history)
      for (uint32_t j = 0; j <= *last; ++j)
        fuzz::require(never_written(record_of(*history, j)), "an export fails only when no record is written");
    return 0;
  }
  fuzz::require(fuzz::one_clean_line(warning, false), "a note is one clean line");

  // The records from the first written one to the last.
  const HistoryExtract& e = *extract;
  fuzz::require(!e.records.empty() && e.first + e.records.size() == *last + 1, "the records end at the hole depth");
  for (uint32_t j = 0; j < e.first; ++j)
    fuzz::require(never_written(record_of(*history, j)), "the records before the first are never written");
  fuzz::require(!never_written(e.records.front()), "the first record is written");
  for (size_t i = 0; i < e.records.size(); ++i)
    fuzz::require(same_bits(e.records[i], record_of(*history, e.first + static_cast<uint32_t>(i))),
                  "a record is exported as the file holds it");

  check_las(las_text(e, o.header), e, o.header);
  check_csv(csv_text(e), e);
  static const AlarmLimits built_in = AlarmLimits::of(State());
  AlarmLimits rig = built_in;
  rig.gas = {2.5f, 0.0f, 0.0f};
  rig.wob = {200.0f, 80.0f, 0.0f};
  rig.returns = {80.0f, 45.0f, 0.0f};
  rig.pumps_off_below_pct = 10.0f;
  check_replay(e, built_in);
  check_replay(e, rig);
  return 0;
}
