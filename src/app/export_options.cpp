// SPDX-License-Identifier: MIT

#include "app/export_options.h"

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

constexpr OptionSpec kExportOptions[] = {
    {"--format", true}, {"--workdir", true}, {"--output", true, "-o"}, {"--cmos", true}, {"--depth", true},
    {"--comp", true},   {"--well", true},    {"--fld", true},          {"--loc", true},  {"--prov", true},
    {"--srvc", true},   {"--date", true},    {"--uwi", true},          {"--alarms"},     {"--limits", true},
};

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
    if (text) {
      if (auto why = header_value_problem(value)) {
        error = "invalid " + std::string(opt) + " value: " + *why;
        return false;
      }
      *text = value;
    } else if (opt == "--format") {
      if (value != "las" && value != "csv") {
        error = "invalid value '" + printable(value) + "' for --format (las or csv)";
        return false;
      }
      o.format = value;
    } else if (opt == "--alarms") {
      o.alarms = true;
    } else if (opt == "--limits") {
      o.limits = value;
    } else if (opt == "--workdir") {
      o.workdir = value;
    } else if (opt == "--output") {
      o.output = is_standard_output(value) ? std::filesystem::path() : std::filesystem::path(value);
    } else if (opt == "--cmos") {
      if (value != "file" && value != "nvram") {
        error = "invalid value '" + printable(value) + "' for --cmos (file or nvram)";
        return false;
      }
      o.cmos = value;
    } else if (opt == "--depth") {
      char* end = nullptr;
      const double m = std::strtod(value.c_str(), &end);
      if (end == value.c_str() || *end != '\0' || !(m >= 0.0 && m <= 6000.0)) {
        error = "invalid --depth '" + printable(value) + "' (metres, 0 to 6000)";
        return false;
      }
      o.depth_m = m;
    }
  }
  return true;
}

std::optional<int32_t> stored_hole_depth(const ExportOptions& o, std::string& error) {
  const bool nvram = o.cmos == "nvram";
  const std::filesystem::path path = nvram ? std::filesystem::path("/dev/nvram") : o.workdir / "cmos.bin";
  const size_t first = nvram ? NvramCmos::kFirstAddress : 0;
  const size_t wanted = CmosStore::kBytes - first;
  std::optional<std::vector<uint8_t>> bytes;
  std::string why;
  if (nvram) {
    // The CMOS RAM's device, the one file read that is no regular file.
    File device = File::open(path, File::Open::kRead);
    if (device.is_open()) {
      bytes.emplace(wanted);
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
  if (bytes->size() < at + 4) {
    error = printable(path.string()) + " is too short to hold the hole depth; give the depth with --depth M";
    return std::nullopt;
  }
  const int32_t JS = le::get_i32(&(*bytes)[at]);
  if (JS < 0 || JS > kMaxExportDepthUnits) {
    error =
        "the stored hole depth (" + std::to_string(JS) + " x 0.00001 m) is out of range; give the depth with --depth M";
    return std::nullopt;
  }
  return JS;
}

std::optional<uint32_t> last_export_record(const ExportOptions& o, std::string& error) {
  int32_t JS = 0;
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
  if (last == 0) {
    error = "the hole depth is below 0.1 m: there is no record to export";
    return std::nullopt;
  }
  return last;
}

std::optional<std::string> history_file_problem(const ExportOptions& o) {
  const std::filesystem::path path = o.workdir / kHistoryFileName;
  File history = File::open(path, File::Open::kReadRegular);
  if (!history.not_regular()) return std::nullopt;
  return "cannot read " + printable(path.string()) + ": " + history.error_text();
}

std::optional<AlarmLimits> replay_limits(const ExportOptions& o, std::string& error, std::string& note) {
  const std::filesystem::path file = o.limits ? *o.limits : o.workdir / kParameterFileName;
  State st;
  std::string why;
  if (const auto input = read_input_file(file, kParameterFileBytes, why)) {
    apply_parameter_bytes(st, input->bytes);
  } else if (o.limits) {
    error = "cannot read the limits from " + printable(file.string()) + ": " + why;
    return std::nullopt;
  } else {
    note = "cannot read " + printable(file.string()) + ": " + why + "; the alarms are replayed on the built-in limits";
  }
  return AlarmLimits::of(st);
}

std::optional<std::string> output_problem(const ExportOptions& o) {
  ProtectedFiles own;
  own.add_instrument_directory(o.workdir);
  return own.problem(o.output);
}

}  // namespace kvr
