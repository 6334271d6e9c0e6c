// SPDX-License-Identifier: MIT

// Printing from outside: the kvr program run headless with a script, its
// printer chosen on the command line or in the settings file, and the
// viewer kvr-prn run on what it printed.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <fstream>

#include "support/png_reader.h"
#include "support/printed_text.h"
#include "support/run_kvr.h"

namespace kvr::test {
namespace {

constexpr int kPrintingOn = 0x08;
const std::filesystem::path kViewer = std::filesystem::path(KVR_BINARY).parent_path() / "kvr-prn";

IndexedPng read_screenshot(const std::filesystem::path& file) {
  IndexedPng img;
  std::string error;
  EXPECT_TRUE(read_indexed_png(file.string(), img, error)) << error;
  return img;
}

// The question box "不能打印!" sits at x 80…239, y 100…199 over the panel.
bool box_shown(const IndexedPng& now, const IndexedPng& before) {
  int changed = 0;
  for (int y = 100; y <= 199; ++y)
    for (int x = 80; x <= 239; ++x) changed += now.at(x, y) != before.at(x, y);
  return changed > 2000;
}

struct GrayPng {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  bool dark(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] < 128; }
};

GrayPng read_gray_png(const std::filesystem::path& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  GrayPng out;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return out;
  image.format = PNG_FORMAT_GRAY;
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) return GrayPng{};
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  return out;
}

TEST(Printing, PrinterNotReadyStopsAutomaticPrintingWithAMessage) {
  TempDir dir;
  const std::string script =
      "0 printer absent\n"
      "1 screenshot quiet.png\n"  // printing off: no message
      "1.5 key 3\n"
      "2 screenshot box.png\n"
      "2.5 key Enter\n"
      "3 dump off.json\n"
      "3.5 screenshot after.png\n"
      "4 key 9\n"  // the curves, with the printer absent
      "4.5 screenshot box9.png\n"
      "5 key Enter\n"
      "5.5 key 3\n"  // printing on again, the printer back
      "5.5 printer ready\n"
      "6 dump on.json\n"
      "6.5 end\n";
  RunResult r = run_kvr(dir.path(), script);
  ASSERT_EQ(r.status, 0) << r.err;
  const IndexedPng quiet = read_screenshot(dir / "quiet.png");
  EXPECT_TRUE(box_shown(read_screenshot(dir / "box.png"), quiet));
  EXPECT_FALSE(box_shown(read_screenshot(dir / "after.png"), quiet));
  EXPECT_EQ(read_json(dir / "off.json")["ZT"].get<int>() & kPrintingOn, 0);
  EXPECT_TRUE(box_shown(read_screenshot(dir / "box9.png"), quiet));
  EXPECT_EQ(read_json(dir / "on.json")["ZT"].get<int>() & kPrintingOn, kPrintingOn);
  EXPECT_TRUE(read_bytes(dir / "printer.prn").empty());
}

TEST(Printing, MissingDeviceSaysSoOnceAndCountsAsNotReady) {
  TempDir dir;
  RunResult r = run_kvr(dir.path(), "1 key 3\n2 key Enter\n3 key 3\n4 key Enter\n5 dump d.json\n6 end\n",
                        {"--printer", "parport:/dev/parport-kvr-none"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "kvr: printer parport:/dev/parport-kvr-none: No such file or directory\n");
  EXPECT_EQ(read_json(dir / "d.json")["ZT"].get<int>() & kPrintingOn, 0);

  r = run_kvr(dir.path(), "1 end\n", {"--printer", "lpt1"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("invalid --printer 'lpt1'"), std::string::npos) << r.err;
}

TEST(Printing, SettingsFileNamesThePrinterAndTheCommandLineWins) {
  TempDir dir;
  {
    std::ofstream conf(dir / "kvr.conf");
    conf << "printer = file:from-settings.prn\n";
  }
  ::chmod((dir / "kvr.conf").c_str(), 0600);
  RunResult r = run_kvr(dir.path(), "1 key 9\n2 end\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_bytes(dir / "from-settings.prn").size(), 7514u);
  EXPECT_FALSE(std::filesystem::exists(dir / "printer.prn"));

  r = run_kvr(dir.path(), "1 key 9\n2 end\n", {"--printer", "file:cli.prn"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_bytes(dir / "cli.prn").size(), 7514u);
  EXPECT_EQ(read_bytes(dir / "from-settings.prn").size(), 7514u);
}

TEST(Printing, CurveDumpMatchesTheScreenOnPaperAndInTheViewer) {
  // The demo instrument at 1500 m: a window full of curve.
  TempDir dir;
  ASSERT_EQ(run_program(dir.path(), KVR_BINARY, {"--write-demo-setup"}).status, 0);
  RunResult r = run_kvr(dir.path(), "2 screenshot screen.png\n2.5 key 9\n3 end\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const IndexedPng screen = read_screenshot(dir / "screen.png");
  const std::vector<uint8_t> prn = read_bytes(dir / "printer.prn");
  ASSERT_EQ(prn.size(), 7514u);

  // Band b covers rows 359 − 8b down to 352 − 8b, bit k the row 359 − 8b − k.
  int dots = 0, mismatches = 0;
  for (int b = 0; b < 34; ++b) {
    const uint8_t* band = &prn[221 * static_cast<size_t>(b)];
    ASSERT_EQ(band[0], 0x1B);
    ASSERT_EQ(band[1], 'K');
    for (int x = 408; x <= 624; ++x)
      for (int k = 0; k < 8; ++k) {
        const int y = 359 - 8 * b - k;
        const bool dot = band[4 + x - 408] & (1 << k);
        mismatches += dot != (y >= 92 && screen.at(x, y) < 7);
        dots += dot;
      }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(dots, 3000);  // frame, grid, labels, header and the curve

  // The viewer: one page, the picture at the margins (54 dots), 3 pixels a
  // dot, rows 92…95 below four blank rows of the top band.
  r = run_program(dir.path(), kViewer.string(), {"printer.prn", "-o", "dump.pdf", "--png", "pages"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "kvr-prn: printer.prn: 1 page\n");
  const GrayPng page = read_gray_png(dir / "pages" / "page-001.png");
  ASSERT_EQ(page.width, 595 * 3);
  ASSERT_EQ(page.height, 842 * 3);
  mismatches = 0;
  for (int y = 92; y <= 359; ++y)
    for (int x = 408; x <= 624; ++x) {
      const int px = 3 * (54 + x - 408) + 1, py = 3 * (58 + y - 92) + 1;
      mismatches += page.dark(px, py) != (screen.at(x, y) < 7);
    }
  EXPECT_EQ(mismatches, 0);
  const std::vector<uint8_t> pdf = read_bytes(dir / "dump.pdf");
  ASSERT_GT(pdf.size(), 1000u);
  EXPECT_EQ(std::string(pdf.begin(), pdf.begin() + 5), "%PDF-");

  // A stream cut in the middle of a band: what is complete is shown, and
  // the viewer says where it ends.
  write_bytes(dir / "cut.prn", std::vector<uint8_t>(prn.begin(), prn.end() - 100));
  r = run_program(dir.path(), kViewer.string(), {"cut.prn", "--png", "cut"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err,
            "kvr-prn: cut.prn: 1 page\n"
            "kvr-prn: cut.prn: the stream ends inside an ESC \"K\" band (117 of 217 columns); what is complete is "
            "shown\n");
  EXPECT_TRUE(std::filesystem::exists(dir / "cut" / "page-001.png"));

  r = run_program(dir.path(), kViewer.string(), {"printer.prn"});
  EXPECT_EQ(r.status, 2);
  r = run_program(dir.path(), kViewer.string(), {"missing.prn", "-o", "x.pdf"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kvr-prn: cannot read missing.prn: No such file or directory\n");
}

// Runs of blanks as one space, none at either end.
std::string squeezed(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\f' || c == '\t';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

TEST(Printing, TheViewersPdfCanBeSearchedForWhatEachReportPrinted) {
  // The demo rig drilling with automatic printing on: a report a metre.
  TempDir dir;
  ASSERT_EQ(run_program(dir.path(), KVR_BINARY, {"--write-demo-setup"}).status, 0);
  RunResult r = run_kvr(dir.path(), "1 key 3\n800 end\n", {"--rig", "drilling"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<uint8_t> prn = read_bytes(dir / "printer.prn");
  const auto reports = drilling_reports(prn);
  ASSERT_EQ(reports.size(), 3u);

  r = run_program(dir.path(), kViewer.string(), {"printer.prn", "-o", "reports.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = run_program(dir.path(), "/usr/bin/pdftotext", {"reports.pdf", "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = squeezed(r.out);
  for (const auto& report : reports) {
    const std::vector<std::string> lines = printed_lines(report);
    // The gas and lag line, the drilling time and depth line, the date.
    ASSERT_GE(lines.size(), 4u);
    for (size_t i = 1; i < 4; ++i) {
      ASSERT_FALSE(squeezed(lines[i]).empty());
      EXPECT_NE(text.find(squeezed(lines[i])), std::string::npos) << lines[i] << "\nnot in\n" << text;
    }
    const std::string depth = lines[2].substr(lines[2].find("井深"));
    EXPECT_NE(text.find(squeezed(depth)), std::string::npos) << depth;
  }
  EXPECT_NE(text.find("井深1501.0米"), std::string::npos) << text;
}

}  // namespace
}  // namespace kvr::test
