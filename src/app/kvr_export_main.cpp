// kvr-export: the depth history of an instrument's working directory as a
// LAS 2.0 well log (the default, to standard output) or as CSV, or the
// alarm rules replayed over it. It only reads the instrument's files, so it
// may run while the instrument does.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "acquisition/alarm_replay.h"
#include "app/export_options.h"
#include "history/history_export.h"
#include "platform/files.h"
#include "shared/printable.h"

namespace {

using namespace kvr;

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
    "  --alarms            instead of the log, where the alarm rules would have fired over\n"
    "                      the history (CSV: hole and lag depth, event, alarm, value, limit)\n"
    "  --limits FILE       the parameter file whose alarm limits --alarms judges against\n"
    "                      (default DIR/system.dat)\n"
    "  --help              show this help and exit\n\n"
    "Records never written inside the exported range are NULL (-999.25; empty cells in CSV).\n"
    "Exit status: 0 exported (a note on stderr for a short or odd-sized history file),\n"
    "1 nothing could be exported, 2 bad options.\n";

int fail(const std::string& line, int status) {
  std::fprintf(stderr, "kvr-export: %s\n", line.c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  ExportOptions o;
  std::string error;
  if (!parse_export_options(argc, argv, o, error)) return fail(error, 2);
  if (o.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!o.output.empty())
    if (auto why = output_problem(o)) return fail(*why, 2);

  const auto last = last_export_record(o, error);
  if (!last) return fail(error, 1);

  std::string warning;
  const auto extract = read_history_for_export(o.workdir, *last, error, warning);
  if (!extract) return fail(error, 1);
  if (!warning.empty()) std::fprintf(stderr, "kvr-export: %s\n", warning.c_str());

  std::string text;
  if (o.alarms) {
    std::string note;
    const auto limits = replay_limits(o, error, note);
    if (!limits) return fail(error, 1);
    if (!note.empty()) std::fprintf(stderr, "kvr-export: %s\n", note.c_str());
    text = replay_csv(replay_alarms(*extract, *limits));
  } else {
    text = o.format == "las" ? las_text(*extract, o.header) : csv_text(*extract);
  }
  if (o.output.empty()) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
      return fail("cannot write to standard output", 1);
    return 0;
  }
  if (!replace_file_durably(o.output, std::vector<uint8_t>(text.begin(), text.end())))
    return fail("cannot write " + printable(o.output.string()), 1);
  return 0;
}
