// kvr-export: the depth history of an instrument's working directory as a
// LAS 2.0 well log (the default, to standard output) or as CSV. It only
// reads the instrument's files, so it may run while the instrument does.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "history/history_export.h"
#include "platform/files.h"
#include "platform/nvram_cmos.h"
#include "settings/cmos_store.h"
#include "shared/le_bytes.h"
#include "shared/printable.h"
#include "shared/truncate.h"

namespace {

using namespace kvr;

constexpr int32_t kMaxDepthUnits = 600000000;  // 6000 m, the instrument's limit

const char kUsage[] =
    "Usage: kvr-export [OPTION]...\n"
    "The depth history of an instrument's working directory as a LAS 2.0 log or as CSV.\n\n"
    "  --format las|csv    output format (default las)\n"
    "  --workdir DIR       the instrument's working directory (default .)\n"
    "  -o, --output FILE   write to FILE (default: standard output)\n"
    "  --cmos file|nvram   where the stored hole depth is read: DIR/cmos.bin (default) or /dev/nvram\n"
    "  --depth M           export up to this hole depth instead of the stored one\n"
    "  --comp, --well, --fld, --loc, --prov, --srvc, --date, --uwi TEXT\n"
    "                      the well section of the LAS header (empty where not given)\n"
    "  --help              show this help and exit\n\n"
    "Records never written inside the exported range are NULL (-999.25; empty cells in CSV).\n"
    "Exit status: 0 exported (a note on stderr for a short or odd-sized history file),\n"
    "1 nothing could be exported, 2 bad options.\n";

int fail(const std::string& line, int status) {
  std::fprintf(stderr, "kvr-export: %s\n", line.c_str());
  return status;
}

struct Options {
  std::string format = "las";
  std::filesystem::path workdir = ".";
  std::filesystem::path output;
  std::string cmos = "file";
  std::optional<double> depth_m;
  WellHeader header;
  bool help = false;
};

bool parse(int argc, char** argv, Options& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string opt = argv[i];
    if (opt == "--help" || opt == "-h") {
      o.help = true;
      continue;
    }
    if (i + 1 >= argc) {
      error = opt.rfind("-", 0) == 0 ? "option " + opt + " needs a value (see kvr-export --help)"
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

// The stored hole depth JS (0.00001 m) from the instrument's CMOS bytes,
// read without opening them for writing.
std::optional<int32_t> stored_hole_depth(const Options& o, std::string& error) {
  const bool nvram = o.cmos == "nvram";
  const std::filesystem::path path = nvram ? std::filesystem::path("/dev/nvram") : o.workdir / "cmos.bin";
  const size_t first = nvram ? NvramCmos::kFirstAddress : 0;
  const auto bytes = read_file_prefix(path, CmosStore::kBytes - first);
  if (!bytes) {
    error = "cannot read the stored hole depth from " + path.string() + " (give the depth with --depth M)";
    return std::nullopt;
  }
  const size_t at = cmos_map::kJS - first;
  if (bytes->size() < at + 4) {
    error = path.string() + " is too short to hold the hole depth (give the depth with --depth M)";
    return std::nullopt;
  }
  const int32_t JS = le::get_i32(&(*bytes)[at]);
  if (JS < 0 || JS > kMaxDepthUnits) {
    error = "the stored hole depth (" + std::to_string(JS) +
            " x 0.00001 m) is out of range (give the depth with --depth M)";
    return std::nullopt;
  }
  return JS;
}

// The instrument's own files: an export written over one of them would
// destroy it.
std::optional<std::string> output_problem(const Options& o) {
  namespace fs = std::filesystem;
  // Both sides made absolute first: the canonical form of a relative path
  // whose start does not exist stays relative.
  auto resolved = [](const fs::path& p) {
    std::error_code ec;
    const fs::path r = fs::weakly_canonical(fs::absolute(p, ec), ec);
    return ec ? fs::path() : r;
  };
  const fs::path out = resolved(o.output);
  for (const char* name : {"hsdata.dat", "hsstop.dat", "system.dat", "JCBM.dat", "cmos.bin", "grelwin.plt", "kvr.conf",
                           "printer.prn", "rigsim.dat", "HZK16J"}) {
    const fs::path own = o.workdir / name;
    std::error_code ec;
    if ((!out.empty() && resolved(own) == out) || fs::equivalent(own, o.output, ec))
      return "will not write over the instrument's file " + own.string();
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string error;
  if (!parse(argc, argv, o, error)) return fail(error, 2);
  if (o.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!o.output.empty())
    if (auto why = output_problem(o)) return fail(*why, 2);

  int32_t JS = 0;
  if (o.depth_m) {
    JS = trunc32(*o.depth_m * 100000.0);
  } else if (auto stored = stored_hole_depth(o, error)) {
    JS = *stored;
  } else {
    return fail(error, 1);
  }
  // The records of the hole depth: record j holds the 0.1 m that ended at
  // j / 10 m, so a depth of 1234.56 m has its last whole record at 12345.
  const uint32_t last = static_cast<uint32_t>(JS / 10000);
  if (last == 0) return fail("the hole depth is below 0.1 m: there is no record to export", 1);

  std::string warning;
  const auto extract = read_history_for_export(o.workdir, last, error, warning);
  if (!extract) return fail(error, 1);
  if (!warning.empty()) std::fprintf(stderr, "kvr-export: %s\n", warning.c_str());

  const std::string text = o.format == "las" ? las_text(*extract, o.header) : csv_text(*extract);
  if (o.output.empty()) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
      return fail("cannot write to standard output", 1);
    return 0;
  }
  if (!replace_file_durably(o.output, std::vector<uint8_t>(text.begin(), text.end())))
    return fail("cannot write " + o.output.string(), 1);
  return 0;
}
