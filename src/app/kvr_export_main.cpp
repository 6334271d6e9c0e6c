// SPDX-License-Identifier: MIT

// kvr-export: the depth history of an instrument's working directory as a
// LAS 2.0 well log (the default, to standard output), as CSV, drawn as the
// whole-well log (PDF, SVG, PNG), or the alarm rules replayed over it. It
// only reads the instrument's files, so it may run while the instrument does.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "acquisition/alarm_replay.h"
#include "app/command_line.h"
#include "app/export_options.h"
#include "history/history_export.h"
#include "platform/files.h"
#include "shared/printable.h"
#include "well_log/well_log.h"

namespace {

using namespace kvr;

// Turns the stored depth history into one block of bytes and writes it in one go. main() runs
// through a chain of steps, each of which can end the program with a message and a status:
// options, output path, last record, history file, reading, depth range. Only then are the bytes
// built, as replayed alarms, as text or as a drawing. Output starts once the block is complete, so
// a failure in an earlier step writes no partial export.
const char kUsage[] =
    "Usage: kvr-export [OPTION]...\n"
    "The depth history of an instrument's working directory as a LAS 2.0 log, as CSV,\n"
    "or drawn as the whole-well log (PDF, SVG, PNG).\n\n"
    "  --format las|csv    output format (default las)\n"
    "  --format pdf|svg|png  the whole-well log drawn: PDF pages, or one SVG or PNG strip\n"
    "  --from M, --to M    only the records between these depths (metres)\n"
    "  --scale 1:200|1:500|1:1000  the drawn log's depth scale (default 1:500)\n"
    "  --workdir DIR       the instrument's working directory (default .)\n"
    "  -o, --output FILE   write to FILE (default, and with -o -: standard output)\n"
    "  --cmos file|nvram   where the stored hole depth is read: DIR/cmos.bin (default) or /dev/nvram\n"
    "  --depth M           export up to this hole depth instead of the stored one\n"
    "  --comp, --well, --fld, --loc, --prov, --srvc, --date, --uwi TEXT\n"
    "                      the well section of the LAS header (empty where not given)\n"
    "  --alarms            instead of the log, where the alarm rules would have fired over\n"
    "                      the history (CSV: hole and lag depth, event, alarm, value, limit)\n"
    "  --limits FILE       the parameter file whose alarm limits --alarms judges against\n"
    "                      (default DIR/system.dat)\n"
    "  --help              show this help and exit\n"
    "  --version           show the version and exit\n\n"
    "Records never written inside the exported range are NULL (-999.25; empty cells in CSV).\n"
    "The instrument's files are only read; the output is never one of them.\n\n"
    "Exit status: 0 exported (a note on stderr for a short or odd-sized history file),\n"
    "1 nothing could be exported, the --limits file could not be read or the output\n"
    "could not be written, 2 bad options\n"
    "(the output is one of the instrument's files, or no regular file).\n";

// Hands the status back so that main() can report and leave in one statement. The line is printed
// as it stands, so a file name has to go through printable() first, as in the write error at the
// end of main().
int fail(const std::string& line, int status) {
  std::fprintf(stderr, "kvr-export: %s\n", line.c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  ExportOptions o;
  std::string error;
  if (!parse_export_options(argc, argv, o, error)) return fail(error, kExitUsage);
  if (auto status = answer_help_or_version(o.help, o.version, "kvr-export", kUsage)) return *status;
  // Settled before any history is read, and with the usage status, because the fault lies in the
  // options. An empty o.output means standard output, which has no path to check.
  if (!o.output.empty())
    if (auto why = output_problem(o)) return fail(*why, kExitUsage);

  // The last record comes first because the read below is bounded by it.
  const auto last = last_export_record(o, error);
  if (!last) return fail(error, kExitFailed);
  if (auto why = history_file_problem(o)) return fail(*why, kExitFailed);

  std::string warning;
  const auto extract = read_history_for_export(o.workdir, *last, error, warning);
  if (!extract) return fail(error, kExitFailed);
  // A warning, unlike an error, comes with a usable extract: it is told on stderr and the export
  // goes on to status 0.
  if (!warning.empty()) std::fprintf(stderr, "kvr-export: %s\n", warning.c_str());

  const auto range = records_in_range(*extract, o, error);
  if (!range) return fail(error, kExitFailed);
  std::vector<uint8_t> bytes;
  // --alarms wins over --format, which is not looked at in this branch.
  if (o.alarms) {
    std::string note;
    const auto limits = replay_limits(o, error, note);
    if (!limits) return fail(error, kExitFailed);
    if (!note.empty()) std::fprintf(stderr, "kvr-export: %s\n", note.c_str());
    const std::string text = replay_csv(replay_alarms(*range, *limits));
    bytes.assign(text.begin(), text.end());
  } else if (o.format == "las" || o.format == "csv") {
    const std::string text = o.format == "las" ? las_text(*range, o.header) : csv_text(*range);
    bytes.assign(text.begin(), text.end());
  } else {
    // Whatever is neither pdf nor svg is drawn as PNG, so a new format name needs its own case
    // here.
    const auto format = o.format == "pdf"   ? well_log::LogFormat::kPdf
                        : o.format == "svg" ? well_log::LogFormat::kSvg
                                            : well_log::LogFormat::kPng;
    // The drawing gets the whole extract with the depth limits beside it, while the text formats
    // get the records already cut to the range. A range refused above still stops a drawing too.
    if (!well_log::draw_well_log(*extract, {o.header, o.from_m, o.to_m, o.scale}, format, bytes, error))
      return fail(error, kExitFailed);
  }
  if (o.output.empty()) {
    // The flush belongs to the check: fwrite may only fill the buffer, and a full disk then shows
    // up when the buffer is written out.
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0)
      return fail(std::string("cannot write to standard output: ") + std::strerror(errno), kExitFailed);
    return kExitDone;
  }
  if (!replace_file_durably(o.output, bytes)) return fail("cannot write " + printable(o.output.string()), kExitFailed);
  return kExitDone;
}
