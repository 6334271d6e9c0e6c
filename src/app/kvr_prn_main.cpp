// SPDX-License-Identifier: MIT

// kvr-prn: shows what the instrument printed. Reads a printer byte stream
// (the spool file printer.prn, or a capture of the printer port) and
// writes its pages as a PDF and as PNG images, drawn with the instrument's
// own font, so that reports and curve dumps can be seen, kept and sent
// where there is no such printer.
//
//   kvr-prn FILE [-o OUT.pdf|-] [--png DIR] [--scale N] [--font HZK16J]
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/printed_pages.h"
#include "app/tool_files.h"
#include "platform/font_search.h"
#include "printing/printer_stream.h"
#include "shared/printable.h"
#include "ui/fonts.h"

namespace {

using namespace kvr;

constexpr int kCutStatus = 3;

// A stream is read whole into memory up to this size: room for more than
// kMaxPages pages of curve dumps (7.5 KB a page) and for many years of
// reports. A larger file is shown up to here.
constexpr size_t kMaxStreamBytes = size_t{128} << 20;

const char kUsage[] =
    "Usage: kvr-prn FILE [-o OUT.pdf|-] [--png DIR] [--scale N] [--font HZK16J]\n"
    "Shows a KVR printer byte stream (such as printer.prn) as it would be printed.\n\n"
    "  -o, --output OUT.pdf  all pages as one PDF (one printer dot = 1/72 inch);\n"
    "                        -o - writes it to standard output\n"
    "  --png DIR             each page as DIR/page-001.png, page-002.png, ...\n"
    "  --scale N             pixels per printer dot in the PNG pages (1..8, default 3)\n"
    "  --font FILE           the 16x16 GB2312 font (default: HZK16J as the instrument finds it)\n"
    "  --help                show this help and exit\n"
    "  --version             show the version and exit\n\n"
    "FILE must be a regular file; at most its first 128 MiB are read. No page is\n"
    "written over FILE or over one of the instrument's files. The number of pages\n"
    "is told on standard error.\n\n"
    "Exit status: 0 done, 1 a file could not be read or written, 2 bad usage\n"
    "(also an output that is FILE or one of the instrument's files),\n"
    "3 not all is shown: the stream ends in the middle of a sequence, it prints\n"
    "  more than 10000 pages, or FILE is larger than 128 MiB.\n";

constexpr OptionSpec kOptions[] = {{"--output", true, "-o"}, {"--png", true}, {"--scale", true}, {"--font", true}};

struct Args {
  std::string input;
  std::string pdf;
  std::string png_dir;
  int scale = 3;
  std::string font;
};

int usage_error(const std::string& why) {
  std::fprintf(stderr, "kvr-prn: %s\n", why.c_str());
  return kExitUsage;
}

std::optional<int> parse_args(int argc, char** argv, Args& a) {
  CommandLine line;
  std::string error;
  if (!parse_command_line("kvr-prn", argc, argv, kOptions, line, error)) return usage_error(error);
  if (auto status = answer_help_or_version(line.help, line.version, "kvr-prn", kUsage)) return status;
  for (const CommandLine::Option& given : line.options) {
    if (given.name == "--output") {
      a.pdf = given.value;
    } else if (given.name == "--png") {
      a.png_dir = given.value;
    } else if (given.name == "--font") {
      a.font = given.value;
    } else {
      const std::string& v = given.value;
      char* end = nullptr;
      const long s = std::strtol(v.c_str(), &end, 10);
      if (end == v.c_str() || *end != '\0' || s < 1 || s > 8)
        return usage_error("--scale must be 1..8 (see kvr-prn --help)");
      a.scale = static_cast<int>(s);
    }
  }
  if (line.operands.empty()) return usage_error("no input file (see kvr-prn --help)");
  if (line.operands.size() > 1)
    return usage_error("one input file only: '" + printable(line.operands[1]) + "' (see kvr-prn --help)");
  a.input = line.operands.front();
  if (a.pdf.empty() && a.png_dir.empty())
    return usage_error("nothing to write: give -o OUT.pdf and/or --png DIR (see kvr-prn --help)");
  return std::nullopt;
}

// The line may quote file names from the command line: it is shown escaped.
int fail(const std::string& why, int status = kExitFailed) {
  std::fprintf(stderr, "kvr-prn: %s\n", printable(why).c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  if (auto status = parse_args(argc, argv, args)) return *status;

  std::string why;
  const auto input = read_input_file(args.input, kMaxStreamBytes, why);
  if (!input) return fail("cannot read " + args.input + ": " + why);

  // Nothing is written over the stream itself, nor over the files of the
  // instrument it comes from or of the one in the current directory.
  ProtectedFiles protected_files;
  protected_files.add_input(input->identity);
  const std::filesystem::path input_dir = std::filesystem::path(args.input).parent_path();
  protected_files.add_instrument_directory(input_dir.empty() ? "." : input_dir);
  protected_files.add_instrument_directory(".");
  const bool pdf_to_stdout = is_standard_output(args.pdf);
  if (!args.pdf.empty() && !pdf_to_stdout)
    if (auto problem = protected_files.problem(args.pdf)) return fail(*problem, kExitUsage);

  ui::Fonts fonts;
  if (!args.font.empty()) {
    if (!fonts.load_hzk16(args.font, &why)) return fail("cannot load the font file " + args.font + ": " + why);
  } else if (!fonts.load_first_hzk16(find_font_files())) {
    return fail("cannot find the font file HZK16J (name it with --font)");
  }

  if (!args.png_dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(args.png_dir, ec);
    if (ec) return fail("cannot make the directory " + args.png_dir + ": " + ec.message());
  }
  std::FILE* pdf_file = nullptr;
  if (pdf_to_stdout) {
    pdf_file = stdout;
  } else if (!args.pdf.empty()) {
    pdf_file = std::fopen(args.pdf.c_str(), "wb");
    if (!pdf_file) return fail("cannot write " + args.pdf + ": " + std::strerror(errno));
  }

  const Paper paper;
  std::optional<PdfWriter> pdf;
  if (pdf_file) {
    pdf.emplace(pdf_file, std::filesystem::path(args.input).filename().string(), paper);
    if (!pdf->text_layer_problem().empty())
      std::fprintf(stderr, "kvr-prn: the PDF has no text layer: %s\n", pdf->text_layer_problem().c_str());
  }
  std::string failed;  // the first page that could not be written, and why
  int failed_status = kExitFailed;
  size_t page_number = 0;
  const PrintedStream printed = read_printer_stream(
      input->bytes, fonts,
      [&](const PrintedPage& page) {
        ++page_number;
        if (pdf) pdf->add(page);
        if (args.png_dir.empty() || !failed.empty()) return;
        char name[32];
        std::snprintf(name, sizeof name, "page-%03zu.png", page_number);
        const std::string path = (std::filesystem::path(args.png_dir) / name).string();
        std::string problem;
        if (auto refused = protected_files.problem(path)) {
          failed = *refused;
          failed_status = kExitUsage;
        } else if (!write_page_png(page, args.scale, path, problem)) {
          failed = problem;
        }
      },
      paper);
  if (pdf) {
    const bool written = pdf->finish(why);
    const bool closed = pdf_to_stdout || std::fclose(pdf_file) == 0;
    if (!written || !closed)
      return fail("cannot write " + (pdf_to_stdout ? std::string("to standard output") : args.pdf) + ": " +
                  (written ? std::strerror(errno) : why));
  }
  if (!failed.empty()) return fail(failed, failed_status);

  const std::string name = printable(args.input);
  std::fprintf(stderr, "kvr-prn: %s: %zu page%s\n", name.c_str(), printed.pages, printed.pages == 1 ? "" : "s");
  if (input->cut) {
    std::fprintf(stderr, "kvr-prn: %s: larger than %zu MiB; what its first %zu MiB print is shown\n", name.c_str(),
                 kMaxStreamBytes >> 20, kMaxStreamBytes >> 20);
    return kCutStatus;
  }
  if (printed.page_limit_reached) {
    std::fprintf(stderr, "kvr-prn: %s: more than %zu pages; the first %zu are shown\n", name.c_str(), kMaxPages,
                 kMaxPages);
    return kCutStatus;
  }
  if (!printed.cut.empty()) {
    std::fprintf(stderr, "kvr-prn: %s: the stream ends inside %s; what is complete is shown\n", name.c_str(),
                 printed.cut.c_str());
    return kCutStatus;
  }
  return kExitDone;
}
