#include "app/export_options.h"

#include <cstdlib>

#include "platform/files.h"
#include "platform/nvram_cmos.h"
#include "settings/cmos_store.h"
#include "settings/parameter_file.h"
#include "shared/le_bytes.h"
#include "shared/printable.h"
#include "shared/truncate.h"

namespace kvr {

bool parse_export_options(int argc, char** argv, ExportOptions& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string opt = argv[i];
    if (opt == "--help" || opt == "-h") {
      o.help = true;
      continue;
    }
    if (opt == "--alarms") {
      o.alarms = true;
      continue;
    }
    if (i + 1 >= argc) {
      error = opt.rfind("-", 0) == 0 ? "option " + printable(opt) + " needs a value (see kvr-export --help)"
                                     : "unexpected argument '" + printable(opt) + "' (see kvr-export --help)";
      return false;
    }
    const std::string value = argv[++i];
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
        error = "invalid " + opt + " value: " + *why;
        return false;
      }
      *text = value;
    } else if (opt == "--format") {
      if (value != "las" && value != "csv") {
        error = "invalid value '" + printable(value) + "' for --format (las or csv)";
        return false;
      }
      o.format = value;
    } else if (opt == "--limits") {
      o.limits = value;
    } else if (opt == "--workdir") {
      o.workdir = value;
    } else if (opt == "-o" || opt == "--output") {
      o.output = value;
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
    } else {
      error = "unknown option '" + printable(opt) + "' (see kvr-export --help)";
      return false;
    }
  }
  return true;
}

std::optional<int32_t> stored_hole_depth(const ExportOptions& o, std::string& error) {
  const bool nvram = o.cmos == "nvram";
  const std::filesystem::path path = nvram ? std::filesystem::path("/dev/nvram") : o.workdir / "cmos.bin";
  const size_t first = nvram ? NvramCmos::kFirstAddress : 0;
  const auto bytes = read_file_prefix(path, CmosStore::kBytes - first);
  if (!bytes) {
    error = "cannot read the stored hole depth from " + printable(path.string()) + " (give the depth with --depth M)";
    return std::nullopt;
  }
  const size_t at = cmos_map::kJS - first;
  if (bytes->size() < at + 4) {
    error = printable(path.string()) + " is too short to hold the hole depth (give the depth with --depth M)";
    return std::nullopt;
  }
  const int32_t JS = le::get_i32(&(*bytes)[at]);
  if (JS < 0 || JS > kMaxExportDepthUnits) {
    error = "the stored hole depth (" + std::to_string(JS) +
            " x 0.00001 m) is out of range (give the depth with --depth M)";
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

std::optional<AlarmLimits> replay_limits(const ExportOptions& o, std::string& error, std::string& note) {
  State st;
  if (o.limits) {
    if (!load_parameter_file(st, *o.limits)) {
      error = "cannot read the limits from " + printable(o.limits->string());
      return std::nullopt;
    }
  } else if (!load_parameter_file(st, o.workdir / "system.dat")) {
    note = "no system.dat in " + printable(o.workdir.string()) + ": the alarms are replayed on the built-in limits";
  }
  return AlarmLimits::of(st);
}

// The instrument's own files: an export written over one of them would
// destroy it.
std::optional<std::string> output_problem(const ExportOptions& o) {
  namespace fs = std::filesystem;
  // Both sides made absolute first: the canonical form of a relative path
  // whose start does not exist stays relative.
  auto resolved = [](const fs::path& p) {
    std::error_code ec;
    const fs::path r = fs::weakly_canonical(fs::absolute(p, ec), ec);
    return ec ? fs::path() : r;
  };
  const fs::path out = resolved(o.output);
  for (const char* name : kInstrumentFiles) {
    const fs::path own = o.workdir / name;
    std::error_code ec;
    if ((!out.empty() && resolved(own) == out) || fs::equivalent(own, o.output, ec))
      return "will not write over the instrument's file " + printable(own.string());
  }
  return std::nullopt;
}

}  // namespace kvr
