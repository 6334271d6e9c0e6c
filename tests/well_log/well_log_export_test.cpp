// SPDX-License-Identifier: MIT

// kvr-export drawing the whole-well log: the demo well as PDF (its text
// read back by poppler's pdftotext), as SVG (its curve points read back
// and compared with the history file record by record), a history with
// unwritten stretches, and what it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include "shared/le_bytes.h"
#include "support/run_kvr.h"
#include "well_log/log_layout.h"

namespace kvr::test {
namespace {

const std::string kExport = std::string(KVR_PROGRAM_DIR) + "/kvr-export";

using Record = std::array<float, kRecordFields>;

// A record is six little-endian floats, 24 bytes, with no header before the first, so the index in
// the result is the record number and index / 10 its depth in metres. Bytes after the last whole
// record are dropped by the division.
std::vector<Record> read_history(const std::filesystem::path& file) {
  const std::vector<uint8_t> bytes = read_bytes(file);
  std::vector<Record> out(bytes.size() / 24);
  for (size_t j = 0; j < out.size(); ++j)
    for (int k = 0; k < kRecordFields; ++k) out[j][static_cast<size_t>(k)] = le::get_f32(&bytes[24 * j + 4 * k]);
  return out;
}

// The inverse of read_history: the vector must start at record 0, even when that record is left at
// zeros, or every depth shifts.
void write_history(const std::filesystem::path& file, const std::vector<Record>& records) {
  std::vector<uint8_t> bytes(24 * records.size());
  for (size_t j = 0; j < records.size(); ++j)
    for (int k = 0; k < kRecordFields; ++k) le::put_f32(&bytes[24 * j + 4 * k], records[j][static_cast<size_t>(k)]);
  write_bytes(file, bytes);
}

// One unbroken stretch of a curve: the mnemonic of its track and its points as x, y in the
// drawing's own units, y growing downwards with depth.
struct Piece {
  std::string track;
  std::vector<std::pair<double, double>> points;
};

// The attribute's value inside one element's text.
std::string attribute(const std::string& element, const std::string& name) {
  // The space in front keeps a name from matching the tail of a longer one, as `track` would in
  // `data-track`. An attribute that is absent gives an empty string.
  const size_t at = element.find(" " + name + "=\"");
  if (at == std::string::npos) return {};
  // The 3 skips the space, the equals sign and the opening quote.
  const size_t from = at + name.size() + 3;
  return element.substr(from, element.find('"', from) - from);
}

// Finds the curves by their literal opening tag, so `class` must stay the first attribute of the
// polyline and be double-quoted. Polylines of other classes are passed over, and pieces come back
// in document order, which the comparison of points relies on.
std::vector<Piece> curve_pieces(const std::string& svg) {
  std::vector<Piece> pieces;
  const std::string open = "<polyline class=\"curve\"";
  for (size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1)) {
    const std::string element = svg.substr(at, svg.find("/>", at) - at);
    Piece p{attribute(element, "data-track"), {}};
    // Points are split at white space and each pair at its comma. A coordinate that is no number
    // makes std::stod throw, which fails the test.
    std::istringstream in(attribute(element, "points"));
    for (std::string pair; in >> pair;) {
      const size_t comma = pair.find(',');
      p.points.emplace_back(std::stod(pair.substr(0, comma)), std::stod(pair.substr(comma + 1)));
    }
    pieces.push_back(std::move(p));
  }
  return pieces;
}

// Every record of `history` from `first` to `last` that holds a number for
// a track is one point of that track's curve, at its depth and value, in
// order; the others are gaps between pieces.
void expect_curves_match(const std::string& svg, const std::vector<Record>& history, uint32_t first, uint32_t last) {
  using namespace well_log;
  HistoryExtract e;
  e.first = first;
  // Both ends are inclusive, so `history` needs at least last + 1 entries.
  e.records.assign(history.begin() + first, history.begin() + last + 1);
  std::string error;
  const LogRange range = *log_range(e, std::nullopt, std::nullopt, error);
  // The scales come from the layout code itself, so what is checked here is where the points land,
  // not whether the scales are well chosen.
  const auto scales = track_scales(e, range);
  const Geometry g;
  // The top of the curves on a page that has the well's header. Together with the default scale
  // below, this means the SVG must be one page exported without --scale.
  const double y0 = g.margin + g.header_h + g.track_head_h;
  const double per_m = points_per_metre(kDefaultScale);
  const std::vector<Piece> pieces = curve_pieces(svg);
  for (size_t t = 0; t < kTracks.size(); ++t) {
    std::vector<std::pair<double, double>> drawn;
    size_t piece_count = 0;
    for (const Piece& p : pieces)
      if (p.track == kTracks[t].mnemonic) {
        drawn.insert(drawn.end(), p.points.begin(), p.points.end());
        ++piece_count;
      }
    // `next` walks the drawn points while `runs` counts the unbroken stretches of records that
    // hold a value.
    size_t next = 0, runs = 0;
    bool in_run = false;
    // Track values per unit of width, to turn an x back into a reading.
    const double unit = (scales[t].right - scales[t].left) / g.track_w();
    for (uint32_t j = first; j <= last; ++j) {
      const auto v = track_value(history[j], kTracks[t]);
      if (!v) {
        in_run = false;
        continue;
      }
      // Counts only the first record after a gap or at the start. A single record between two gaps
      // is a run too and needs a piece of its own.
      runs += !in_run;
      in_run = true;
      // A failed ASSERT leaves this helper only; the calling test goes on with its next line.
      ASSERT_LT(next, drawn.size()) << kTracks[t].mnemonic << " has no point for record " << j;
      const auto [x, y] = drawn[next++];
      // The tolerance is 2 mm of depth, a fiftieth of the 0.1 m between records, so a point set
      // one record off fails.
      EXPECT_NEAR(range.top_m + (y - y0) / per_m, j / 10.0, 0.002) << kTracks[t].mnemonic << " record " << j;
      EXPECT_NEAR(scales[t].left + (x - g.track_x(t)) * unit, *v, 0.002 * unit + 1e-6)
          << kTracks[t].mnemonic << " record " << j;
    }
    EXPECT_EQ(next, drawn.size()) << kTracks[t].mnemonic << " has points no record gives";
    // Equal counts show that no line bridges a gap, which the points alone would not tell.
    EXPECT_EQ(piece_count, runs) << kTracks[t].mnemonic;
  }
}

TEST(WellLog, TheDemoWellAsPdfHasItsTrackNamesAndDepthLabelsAsText) {
  TempDir dir;
  ASSERT_EQ(run_program(dir.path(), KVR_BINARY, {"--write-demo-setup"}).status, 0);
  const RunResult ex = run_program(dir.path(), kExport, {"--format", "pdf", "--well", "KVR demo 1", "-o", "log.pdf"});
  ASSERT_EQ(ex.status, 0) << ex.err;
  const RunResult text = run_program(dir.path(), "/usr/bin/pdftotext", {"log.pdf", "-"});
  ASSERT_EQ(text.status, 0) << text.err;
  for (const char* want : {"钻时", "总烃峰值", "返出流量", "钩载", "钻压", "迟到井深", "Drilling time", "Gas peak",
                           "Return flow", "Hook load", "Weight on bit", "min/m", "KVR demo 1", "1:500"})
    EXPECT_NE(text.out.find(want), std::string::npos) << want;
  // A label every 10 m, from the surface to 1500 m, each a line of its own.
  std::set<int> labels;
  std::istringstream lines(text.out);
  // Lines made of digits alone are taken as depth labels. Other bare numbers may land in the set
  // without harm, since only missing labels fail, and a depth printed twice counts once.
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) labels.insert(std::stoi(line));
  for (int m = 0; m <= 1500; m += 10) EXPECT_TRUE(labels.count(m)) << m << " m";

  const RunResult info = run_program(dir.path(), "/usr/bin/pdfinfo", {"log.pdf"});
  // 1500 m at the default 1:500: 110 m on the first page and up to 130 m on each of eleven more.
  EXPECT_NE(info.out.find("Pages:           12"), std::string::npos) << info.out;
  const RunResult fonts = run_program(dir.path(), "/usr/bin/pdffonts", {"log.pdf"});
  EXPECT_NE(fonts.out.find("WenQuanYi"), std::string::npos) << fonts.out;
  // pdffonts answers yes or no in its columns for embedded, subset and Unicode map, so this holds
  // for all three.
  EXPECT_EQ(fonts.out.find(" no "), std::string::npos) << "every font embedded:\n" << fonts.out;
  // The curves are paths, not pictures.
  const RunResult images = run_program(dir.path(), "/usr/bin/pdfimages", {"-list", "log.pdf"});
  // pdfimages -list prints two heading lines and then one line per image, so two lines mean none.
  EXPECT_EQ(std::count(images.out.begin(), images.out.end(), '\n'), 2) << images.out;
}

TEST(WellLog, TheSvgCurvesAreTheHistoryRecordForRecord) {
  TempDir dir;
  ASSERT_EQ(run_program(dir.path(), KVR_BINARY, {"--write-demo-setup"}).status, 0);
  const RunResult ex = run_program(dir.path(), kExport, {"--format", "svg", "-o", "log.svg"});
  ASSERT_EQ(ex.status, 0) << ex.err;
  const std::vector<uint8_t> svg = read_bytes(dir / "log.svg");
  const std::string text(svg.begin(), svg.end());
  // rfind from position 0 can match only at the very start, so this is a test of the prefix.
  ASSERT_EQ(text.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
  EXPECT_NE(text.find(">总烃峰值</text>"), std::string::npos);
  // Record 0, at the surface, is left out: the demo well's log runs from 0.1 to 1500.0 m.
  expect_curves_match(text, read_history(dir / "hsdata.dat"), 1, 15000);
}

TEST(WellLog, UnwrittenStretchesAreGapsNotZeros) {
  TempDir dir;
  // 0.1–10 m written, 10.1–20 m never written, 20.1–29.9 m written with a
  // damaged record (not a number) at 25 m.
  std::vector<Record> h(301, Record{});
  for (uint32_t j = 1; j <= 299; ++j) {
    if (j > 100 && j <= 200) continue;
    const float f = static_cast<float>(j);
    // All fields but the constant third change with the record number, so a value taken from a
    // neighbouring record differs.
    h[j] = {0.2f + 0.001f * f, 0.01f * f, 50.0f, f / 10.0f - 3.0f, 1000.0f + f, 0.5f * f};
  }
  // Only the gas field is damaged, so the other tracks must run through 25 m unbroken.
  h[250][1] = NAN;
  write_history(dir / "hsdata.dat", h);
  const RunResult ex = run_program(dir.path(), kExport, {"--format", "svg", "--depth", "30", "-o", "gaps.svg"});
  ASSERT_EQ(ex.status, 0) << ex.err;
  const std::vector<uint8_t> svg = read_bytes(dir / "gaps.svg");
  const std::string text(svg.begin(), svg.end());
  // --depth 30 takes in record 300, which was left at zeros and has to be a gap at the end.
  expect_curves_match(text, h, 1, 300);
  size_t gas_pieces = 0;
  for (const Piece& p : curve_pieces(text)) gas_pieces += p.track == "TGAS";
  // Records 1 to 100, 201 to 249 and 251 to 299.
  EXPECT_EQ(gas_pieces, 3u);

  // The same range as PDF and PNG draws; a range inside the unwritten
  // stretch draws empty tracks; one beyond the records is refused.
  EXPECT_EQ(run_program(dir.path(), kExport, {"--format", "pdf", "--depth", "30", "-o", "gaps.pdf"}).status, 0);
  const RunResult png =
      run_program(dir.path(), kExport, {"--format", "png", "--depth", "30", "--scale", "1:200", "-o", "gaps.png"});
  EXPECT_EQ(png.status, 0) << png.err;
  EXPECT_EQ(read_bytes(dir / "gaps.png").size() > 1000, true);
  EXPECT_EQ(run_program(dir.path(), kExport,
                        {"--format", "svg", "--depth", "30", "--from", "12", "--to", "19", "-o", "empty.svg"})
                .status,
            0);
  const std::vector<uint8_t> empty = read_bytes(dir / "empty.svg");
  // Records 120 to 190 exist but hold no values, so the export succeeds without a curve. From 40
  // to 50 m there are no records at all, which is an error and must leave no file behind.
  EXPECT_TRUE(curve_pieces(std::string(empty.begin(), empty.end())).empty());
  const RunResult none = run_program(
      dir.path(), kExport, {"--format", "pdf", "--depth", "30", "--from", "40", "--to", "50", "-o", "none.pdf"});
  EXPECT_EQ(none.status, 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "none.pdf"));
}

TEST(WellLog, RangeAndScaleOptions) {
  TempDir dir;
  ASSERT_EQ(run_program(dir.path(), KVR_BINARY, {"--write-demo-setup"}).status, 0);
  const RunResult part =
      run_program(dir.path(), kExport, {"--format", "svg", "--from", "1400", "--to", "1450.05", "-o", "part.svg"});
  ASSERT_EQ(part.status, 0) << part.err;
  const std::vector<uint8_t> svg = read_bytes(dir / "part.svg");
  const std::string text(svg.begin(), svg.end());
  EXPECT_NE(text.find("1400.0 – 1450.0 m"), std::string::npos);
  // 1450.05 m lies between records 14500 and 14501, so the last one drawn is 14500, at 1450.0 m.
  expect_curves_match(text, read_history(dir / "hsdata.dat"), 14000, 14500);

  // The same range for the text exports.
  const RunResult csv = run_program(dir.path(), kExport, {"--format", "csv", "--from", "1400", "--to", "1400.25"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 4);  // the header and 1400.0, 1400.1, 1400.2
  EXPECT_EQ(csv.out.substr(csv.out.find('\n') + 1, 7), "1400.0,");

  // An option whose value cannot be accepted ends with status 2. Well-formed options that ask for
  // something that cannot be drawn end with status 1, as in the two cases after the loop.
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"--scale", "1:300"}, "invalid --scale '1:300' (1:200, 1:500 or 1:1000)"},
      {{"--from", "-1"}, "invalid --from '-1' (metres, 0 to 6000)"},
      {{"--to", "x"}, "invalid --to 'x' (metres, 0 to 6000)"},
      {{"--format", "gif"}, "invalid value 'gif' for --format (las, csv, pdf, svg or png)"},
  };
  for (const auto& [args, message] : refused) {
    const RunResult r = run_program(dir.path(), kExport, args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(r.err, "kvr-export: " + message + "\n");
  }
  const RunResult upside = run_program(dir.path(), kExport, {"--format", "pdf", "--from", "20", "--to", "10"});
  EXPECT_EQ(upside.status, 1);
  EXPECT_EQ(upside.err, "kvr-export: --from lies below --to\n");
  // 1500 m at 1:200 is taller than one PNG image may be.
  const RunResult tall = run_program(dir.path(), kExport, {"--format", "png", "--scale", "1:200", "-o", "tall.png"});
  EXPECT_EQ(tall.status, 1);
  EXPECT_NE(tall.err.find("too long for one PNG image at 1:200"), std::string::npos) << tall.err;
}

}  // namespace
}  // namespace kvr::test
