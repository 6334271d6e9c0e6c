// kvr-prn: shows what the instrument printed. Reads a printer byte stream
// (the spool file printer.prn, or a capture of the printer port) and
// writes its pages as a PDF and as PNG images, drawn with the instrument's
// own font, so that reports and curve dumps can be seen, kept and sent
// where there is no such printer.
//
//   kvr-prn FILE [-o OUT.pdf] [--png DIR] [--scale N] [--font HZK16J]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/printed_pages.h"
#include "platform/font_search.h"
#include "printing/printer_stream.h"
#include "shared/printable.h"
#include "ui/fonts.h"

namespace {

using kvr::PdfWriter;
using kvr::PrintedPage;

constexpr int kUsageStatus = 2;
constexpr int kFailStatus = 1;
constexpr int kCutStatus = 3;

const char kUsage[] =
    "Usage: kvr-prn FILE [-o OUT.pdf] [--png DIR] [--scale N] [--font HZK16J]\n"
    "Shows a KVR printer byte stream (such as printer.prn) as it would be printed.\n\n"
    "  -o OUT.pdf     all pages as one PDF (one printer dot = 1/72 inch)\n"
    "  --png DIR      each page as DIR/page-001.png, page-002.png, ...\n"
    "  --scale N      pixels per printer dot in the PNG pages (1..8, default 3)\n"
    "  --font FILE    the 16x16 GB2312 font (default: HZK16J as the instrument finds it)\n\n"
    "Exit status: 0 done, 1 a file could not be read or written, 2 bad usage,\n"
    "3 not all is shown: the stream ends in the middle of a sequence, or it\n"
    "  prints more than 10000 pages.\n";

struct Args {
  std::string input;
  std::string pdf;
  std::string png_dir;
  int scale = 3;
  std::string font;
};

int usage_error(const std::string& why) {
  std::fprintf(stderr, "kvr-prn: %s (see kvr-prn --help)\n", why.c_str());
  return kUsageStatus;
}

std::optional<int> parse_args(int argc, char** argv, Args& a) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    const bool takes = arg == "-o" || arg == "--png" || arg == "--scale" || arg == "--font";
    if (takes) {
      if (i + 1 >= argc) return usage_error("option " + arg + " needs a value");
      const std::string v = argv[++i];
      if (arg == "-o") {
        a.pdf = v;
      } else if (arg == "--png") {
        a.png_dir = v;
      } else if (arg == "--font") {
        a.font = v;
      } else {
        char* end = nullptr;
        const long s = std::strtol(v.c_str(), &end, 10);
        if (end == v.c_str() || *end != '\0' || s < 1 || s > 8) return usage_error("--scale must be 1..8");
        a.scale = static_cast<int>(s);
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      return usage_error("unknown option '" + kvr::printable(arg) + "'");
    } else if (a.input.empty()) {
      a.input = arg;
    } else {
      return usage_error("one input file only");
    }
  }
  if (a.input.empty()) return usage_error("no input file");
  if (a.pdf.empty() && a.png_dir.empty()) return usage_error("nothing to write: give -o OUT.pdf and/or --png DIR");
  return std::nullopt;
}

// The line may quote file names from the command line: it is shown escaped.
int fail(const std::string& why) {
  std::fprintf(stderr, "kvr-prn: %s\n", kvr::printable(why).c_str());
  return kFailStatus;
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  if (auto status = parse_args(argc, argv, args)) return *status;

  std::ifstream in(args.input, std::ios::binary);
  if (!in) return fail("cannot read " + args.input);
  const std::vector<uint8_t> stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fail("cannot read " + args.input);

  kvr::ui::Fonts fonts;
  if (!args.font.empty()) {
    std::string why;
    if (!fonts.load_hzk16(args.font, &why)) return fail("cannot load the font file " + args.font + ": " + why);
  } else if (!fonts.load_first_hzk16(kvr::find_font_files())) {
    return fail("cannot find the font file HZK16J (name it with --font)");
  }

  const kvr::Paper paper;
  std::optional<PdfWriter> pdf;
  if (!args.pdf.empty()) {
    pdf.emplace(args.pdf, std::filesystem::path(args.input).filename().string(), paper);
    if (!pdf->text_layer_problem().empty())
      std::fprintf(stderr, "kvr-prn: the PDF has no text layer: %s\n", pdf->text_layer_problem().c_str());
  }
  if (!args.png_dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(args.png_dir, ec);
  }
  std::string failed;
  size_t page_number = 0;
  const kvr::PrintedStream printed = kvr::read_printer_stream(
      stream, fonts,
      [&](const PrintedPage& page) {
        ++page_number;
        if (pdf) pdf->add(page);
        if (args.png_dir.empty() || !failed.empty()) return;
        char name[32];
        std::snprintf(name, sizeof name, "page-%03zu.png", page_number);
        const std::string path = (std::filesystem::path(args.png_dir) / name).string();
        if (!kvr::write_page_png(page, args.scale, path)) failed = path;
      },
      paper);
  if (pdf && !pdf->finish()) return fail("cannot write " + args.pdf);
  if (!failed.empty()) return fail("cannot write " + failed);
  const std::string input = kvr::printable(args.input);
  std::printf("kvr-prn: %s: %zu page%s\n", input.c_str(), printed.pages, printed.pages == 1 ? "" : "s");
  if (printed.page_limit_reached) {
    std::fprintf(stderr, "kvr-prn: %s: more than %zu pages; the first %zu are shown\n", input.c_str(), kvr::kMaxPages,
                 kvr::kMaxPages);
    return kCutStatus;
  }
  if (!printed.cut.empty()) {
    std::fprintf(stderr, "kvr-prn: %s: the stream ends inside %s; what is complete is shown\n", input.c_str(),
                 printed.cut.c_str());
    return kCutStatus;
  }
  return 0;
}
