// SPDX-License-Identifier: MIT

#include "app/export_options.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/command_line.h"
#include "app/tool_files.h"
#include "platform/files.h"
#include "platform/nvram_cmos.h"
#include "settings/cmos_store.h"
#include "settings/parameter_file.h"
#include "shared/le_bytes.h"
#include "shared/printable.h"
#include "shared/truncate.h"

namespace kvr {

namespace {

// Turns the command line of kvr-export into checked ExportOptions and then answers the questions
// an export depends on: the last record, the depth range, the alarm limits, and whether the
// history and output paths can be used. parse_export_options runs first, since the other functions
// rely on its checks, such as depths between 0 and 6000 m. Depths become record indices at ten
// records per metre. Failures come back as one line of text for the caller to print.
constexpr OptionSpec kExportOptions[] = {
    {"--format", true}, {"--workdir", true}, {"--output", true, "-o"}, {"--cmos", true}, {"--depth", true},
    {"--comp", true},   {"--well", true},    {"--fld", true},          {"--loc", true},  {"--prov", true},
    {"--srvc", true},   {"--date", true},    {"--uwi", true},          {"--from", true}, {"--to", true},
    {"--scale", true},  {"--alarms"},        {"--limits", true},
};

// A depth given on the command line: metres from 0 to the 6000 m the
// instrument holds a hole to.
std::optional<double> metres(std::string_view opt, const std::string& value, std::string& error) {
  char* end = nullptr;
  const double m = std::strtod(value.c_str(), &end);
  // The whole text must be a number: "12m" stops at the "m" and is refused. The range test is
  // written as a negation so that NaN, which fails every comparison, is refused too.
  if (end == value.c_str() || *end != '\0' || !(m >= 0.0 && m <= 6000.0)) {
    error = "invalid " + std::string(opt) + " '" + printable(value) + "' (metres, 0 to 6000)";
    return std::nullopt;
  }
  return m;
}

}  // namespace

bool parse_export_options(int argc, char** argv, ExportOptions& o, std::string& error) {
  CommandLine line;
  if (!parse_command_line("kvr-export", argc, argv, kExportOptions, line, error)) return false;
  o.help = line.help;
  o.version = line.version;
  if (!line.operands.empty()) {
    error = "unexpected argument '" + printable(line.operands.front()) + "' (see kvr-export --help)";
    return false;
  }
  // Options are applied in the order given, so a repeated one replaces its earlier value.
  for (const CommandLine::Option& given : line.options) {
    const std::string_view opt = given.name;
    const std::string& value = given.value;
    std::string* text = opt == "--comp"   ? &o.header.company
                        : opt == "--well" ? &o.header.well
                        : opt == "--fld"  ? &o.header.field
                        : opt == "--loc"  ? &o.header.location
                        : opt == "--prov" ? &o.header.province
                        : opt == "--srvc" ? &o.header.service
                        : opt == "--date" ? &o.header.date
                        : opt == "--uwi"  ? &o.header.uwi
                                          : nullptr;
    // A non-null pointer means the option fills a text field of the well header; these share one
    // check and need no branch of their own.
    if (text) {
      if (auto why = header_value_problem(value)) {
        error = "invalid " + std::string(opt) + " value: " + *why;
        return false;
      }
      *text = value;
    } else if (opt == "--format") {
      if (value != "las" && value != "csv" && value != "pdf" && value != "svg" && value != "png") {
        error = "invalid value '" + printable(value) + "' for --format (las, csv, pdf, svg or png)";
        return false;
      }
      o.format = value;
    } else if (opt == "--from" || opt == "--to" || opt == "--depth") {
      const auto m = metres(opt, value, error);
      if (!m) return false;
      (opt == "--from" ? o.from_m : opt == "--to" ? o.to_m : o.depth_m) = *m;
    } else if (opt == "--scale") {
      // "1:500" and "500" are the same scale. Because only three exact strings pass the test
      // below, the later stoi cannot fail.
      const std::string n = value.rfind("1:", 0) == 0 ? value.substr(2) : value;
      if (n != "200" && n != "500" && n != "1000") {
        error = "invalid --scale '" + printable(value) + "' (1:200, 1:500 or 1:1000)";
        return false;
      }
      o.scale = std::stoi(n);
    } else if (opt == "--alarms") {
      o.alarms = true;
    } else if (opt == "--limits") {
      o.limits = value;
    } else if (opt == "--workdir") {
      o.workdir = value;
    } else if (opt == "--output") {
      // "-" is stored as an empty path, which stands for standard output in the rest of the
      // program.
      o.output = is_standard_output(value) ? std::filesystem::path() : std::filesystem::path(value);
    } else if (opt == "--cmos") {
      if (value != "file" && value != "nvram") {
        error = "invalid value '" + printable(value) + "' for --cmos (file or nvram)";
        return false;
      }
      o.cmos = value;
    }
  }
  return true;
}

std::optional<int32_t> stored_hole_depth(const ExportOptions& o, std::string& error) {
  const bool nvram = o.cmos == "nvram";
  const std::filesystem::path path = nvram ? std::filesystem::path("/dev/nvram") : o.workdir / "cmos.bin";
  // The device's first byte is CMOS address kFirstAddress, whereas "cmos.bin" starts at address 0.
  // Both the number of bytes wanted and the offset of JS are reduced by this amount.
  const size_t first = nvram ? NvramCmos::kFirstAddress : 0;
  const size_t wanted = CmosStore::kBytes - first;
  std::optional<std::vector<uint8_t>> bytes;
  std::string why;
  if (nvram) {
    // The CMOS RAM's device, the one file read that is no regular file.
    File device = File::open(path, File::Open::kRead);
    if (device.is_open()) {
      bytes.emplace(wanted);
      // The buffer is cut to the number of bytes actually read, so a short read is caught by the
      // length check below instead of passing zeros off as a depth.
      bytes->resize(device.read_at(0, bytes->data(), wanted));
    } else {
      why = device.error_text();
    }
  } else if (auto file = read_input_file(path, wanted, why)) {
    bytes = std::move(file->bytes);
  }
  if (!bytes) {
    error = "cannot read the stored hole depth from " + printable(path.string()) + ": " + why +
            "; give the depth with --depth M";
    return std::nullopt;
  }
  const size_t at = cmos_map::kJS - first;
  // JS takes four bytes, so all of them must lie inside what was read.
  if (bytes->size() < at + 4) {
    error = printable(path.string()) + " is too short to hold the hole depth; give the depth with --depth M";
    return std::nullopt;
  }
  const int32_t JS = le::get_i32(&(*bytes)[at]);
  // Bytes that were never set or are damaged can decode to any 32-bit number; the range check
  // stops such a value from choosing the last record.
  if (JS < 0 || JS > kMaxExportDepthUnits) {
    error =
        "the stored hole depth (" + std::to_string(JS) + " x 0.00001 m) is out of range; give the depth with --depth M";
    return std::nullopt;
  }
  return JS;
}

std::optional<uint32_t> last_export_record(const ExportOptions& o, std::string& error) {
  int32_t JS = 0;
  // A depth from --depth takes precedence, and the CMOS bytes are then not read at all, so an
  // export works without them.
  if (o.depth_m) {
    JS = trunc32(*o.depth_m * 100000.0);
  } else if (auto stored = stored_hole_depth(o, error)) {
    JS = *stored;
  } else {
    return std::nullopt;
  }
  // Record j holds the 0.1 m that ended at j / 10 m, so a depth of
  // 1234.56 m has its last whole record at 12345.
  const auto last = static_cast<uint32_t>(JS / 10000);
  // The division drops the remainder, so a JS of 9999 (0.09999 m) gives 0, and records count from
  // 1.
  if (last == 0) {
    error = "the hole depth is below 0.1 m: there is no record to export";
    return std::nullopt;
  }
  return last;
}

std::optional<std::string> history_file_problem(const ExportOptions& o) {
  const std::filesystem::path path = o.workdir / kHistoryFileName;
  File history = File::open(path, File::Open::kReadRegular);
  // Only a path that exists as something other than a regular file is reported here. A missing
  // file or another open error passes as no problem and is left to the later read.
  if (!history.not_regular()) return std::nullopt;
  return "cannot read " + printable(path.string()) + ": " + history.error_text();
}

std::optional<HistoryExtract> records_in_range(const HistoryExtract& extract, const ExportOptions& o,
                                               std::string& error) {
  // Depth grows downwards, so a larger --from is the lower of the two.
  if (o.from_m && o.to_m && *o.from_m > *o.to_m) {
    error = "--from lies below --to";
    return std::nullopt;
  }
  // The index of the extract's last record, inclusive: 100 records starting at 1 end at 100.
  const uint32_t last = extract.first + static_cast<uint32_t>(extract.records.size()) - 1;
  // Record j holds the 0.1 m that ended at j / 10 m.
  const uint32_t from =
      o.from_m ? std::max(extract.first, static_cast<uint32_t>(std::ceil(*o.from_m * 10.0 - 1e-9))) : extract.first;
  // The start is rounded up and the end down, so only whole records inside the range count: --from
  // 1234.56 begins at 12346 and --to 1234.56 ends at 12345. The 1e-9 keeps a product that lands a
  // hair off a whole number from moving the bound by one record. Bounds outside the extract are
  // clamped to it.
  const uint32_t to = o.to_m ? std::min(last, static_cast<uint32_t>(std::floor(*o.to_m * 10.0 + 1e-9))) : last;
  // This also catches a range that lies wholly above or below the extract, since clamping one
  // bound then leaves them crossed.
  if (from > to) {
    error = "the history holds no record in the range asked for";
    return std::nullopt;
  }
  HistoryExtract cut;
  cut.first = from;
  // Indices are turned into positions by subtracting the extract's first index. The end of assign
  // is exclusive, hence the + 1: with first 1, records 3 to 5 are positions 2 to 4.
  cut.records.assign(extract.records.begin() + (from - extract.first),
                     extract.records.begin() + (to - extract.first) + 1);
  return cut;
}

std::optional<AlarmLimits> replay_limits(const ExportOptions& o, std::string& error, std::string& note) {
  const std::filesystem::path file = o.limits ? *o.limits : o.workdir / kParameterFileName;
  State st;
  std::string why;
  if (const auto input = read_input_file(file, kParameterFileBytes, why)) {
    // The stored parameters are laid over a fresh State. When the file is not read, that State
    // keeps its initial values, which are the built-in limits.
    apply_parameter_bytes(st, input->bytes);
  } else if (o.limits) {
    // A file named with --limits must be readable, because replaying on other limits would give an
    // answer that was not asked for. The default file may be absent, at the cost of a note.
    error = "cannot read the limits from " + printable(file.string()) + ": " + why;
    return std::nullopt;
  } else {
    note = "cannot read " + printable(file.string()) + ": " + why + "; the alarms are replayed on the built-in limits";
  }
  return AlarmLimits::of(st);
}

std::optional<std::string> output_problem(const ExportOptions& o) {
  // The instrument's files are looked up in the chosen working directory, so an export cannot
  // overwrite the data it reads from there.
  ProtectedFiles own;
  own.add_instrument_directory(o.workdir);
  return own.problem(o.output);
}

}  // namespace kvr
