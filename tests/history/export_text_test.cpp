// SPDX-License-Identifier: MIT

// The history as a LAS 2.0 log and as CSV: the sections and curves, the
// rule for records never written, and reading a history file of any size.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "history/history_export.h"
#include "shared/le_bytes.h"
#include "support/run_kvr.h"

namespace kvr {
namespace {

// Checks the LAS and CSV writers against a four-record extract, then the reader that builds such
// an extract from a history file. The text tests split the output into lines and compare sections,
// curves and data rows, where record j stands at j / 10 metres. The reader test rewrites one file
// in a temporary directory again and again, so its cases depend on their order and on clearing the
// messages between them. The splitter here yields no extra empty line for a final newline.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Records 1234 … 1237: written, never written, one value damaged, written.
HistoryExtract sample() {
  // The four records take the depths 123.4 to 123.7 m. The second is all zero, which is what marks
  // a record as never written; the third and fourth hold single zeros that must survive as values.
  HistoryExtract e;
  e.first = 1234;
  e.records = {
      {0.25f, 1.5f, 61.0f, 1230.5f, 540.0f, 120.0f},
      {0, 0, 0, 0, 0, 0},
      {0.5f, std::numeric_limits<float>::quiet_NaN(), 0.0f, 1230.6f, 530.0f, 0.0f},
      {1.0f, 0.0f, 60.0f, 1230.7f, 520.0f, 110.0f},
  };
  return e;
}

TEST(LasText, SectionsCurvesAndOneLinePerRecord) {
  WellHeader h;
  h.well = "KVR-1";
  h.company = "Rig Co";
  h.date = "2024-03-15";
  const std::vector<std::string> l = lines_of(las_text(sample(), h));
  auto line_of = [&](const std::string& start) {
    for (const auto& x : l)
      if (x.rfind(start, 0) == 0) return x;
    // A missing line comes back as an empty string, in which find gives npos, so the checks below
    // fail rather than pass by accident.
    return std::string();
  };
  EXPECT_EQ(l.front(), "~VERSION INFORMATION");
  EXPECT_NE(line_of(" VERS.").find(" 2.0 : "), std::string::npos);
  EXPECT_NE(line_of(" WRAP.").find(" NO : "), std::string::npos);
  EXPECT_NE(line_of(" STRT.M").find(" 123.4000 : "), std::string::npos);
  // The last depth is that of the last record: 1234 + 4 - 1 = 1237, so 123.7 m.
  EXPECT_NE(line_of(" STOP.M").find(" 123.7000 : "), std::string::npos);
  EXPECT_NE(line_of(" STEP.M").find(" 0.1000 : "), std::string::npos);
  EXPECT_NE(line_of(" NULL.").find(" -999.25 : "), std::string::npos);
  EXPECT_NE(line_of(" WELL.").find(" KVR-1 : WELL"), std::string::npos);
  EXPECT_NE(line_of(" COMP.").find(" Rig Co : "), std::string::npos);
  EXPECT_NE(line_of(" DATE.").find(" 2024-03-15 : "), std::string::npos);
  for (const char* empty : {" FLD .", " LOC .", " SRVC."})
    EXPECT_NE(line_of(empty).find("  : "), std::string::npos) << empty << " is empty where not given";

  // The curves in record order, DEPT first.
  std::vector<std::string> curves;
  bool in_curves = false;
  for (const auto& x : l) {
    // Each section title switches the flag, on for the curve section and off for any other, so
    // only the indented lines under "~C" are gathered.
    if (x.rfind("~", 0) == 0) in_curves = x.rfind("~C", 0) == 0;
    // Cuts off the leading space and everything from the colon on, leaving the curve name, its
    // unit and any padding.
    if (in_curves && x.rfind(" ", 0) == 0) curves.push_back(x.substr(1, x.find(':') - 1));
  }
  // Depth plus the six record fields.
  ASSERT_EQ(curves.size(), 7u);
  const char* expected[] = {"DEPT.M", "DTIM.MIN", "TGAS.%", "FLOW.%", "LAGD.M", "HKLD.KN", "WOB .KN"};
  for (size_t i = 0; i < curves.size(); ++i)
    EXPECT_EQ(curves[i].substr(0, std::string(expected[i]).size()), expected[i]);

  // The data: one line per record, the unwritten one all NULL, the
  // damaged value NULL, true zeros kept.
  size_t a = 0;
  while (a < l.size() && l[a].rfind("~A", 0) != 0) ++a;
  // If there were no "~A" line, a would equal l.size() and the unsigned subtraction would wrap to
  // a huge number, so this fails before the rows are read.
  ASSERT_EQ(l.size() - a - 1, 4u);
  EXPECT_EQ(l[a + 1], "    123.4     0.2500     1.5000      61.00    1230.50     540.00     120.00");
  EXPECT_EQ(l[a + 2], "    123.5    -999.25    -999.25    -999.25    -999.25    -999.25    -999.25");
  // Only the NaN becomes the null value. The two zeros are printed as 0.00 because the record has
  // other values that are not zero.
  EXPECT_EQ(l[a + 3], "    123.6     0.5000    -999.25       0.00    1230.60     530.00       0.00");
  EXPECT_EQ(l[a + 4], "    123.7     1.0000     0.0000      60.00    1230.70     520.00     110.00");
}

TEST(CsvText, HeaderRowAndEmptyCellsForNull) {
  const std::vector<std::string> l = lines_of(csv_text(sample()));
  ASSERT_EQ(l.size(), 5u);
  EXPECT_EQ(l[0], "depth_m,drilling_time_min,gas_peak_pct,return_flow_pct,lag_depth_m,hook_load_kN,weight_on_bit_kN");
  EXPECT_EQ(l[1], "123.4,0.2500,1.5000,61.00,1230.50,540.00,120.00");
  // The depth is still given for a record never written, followed by six empty cells.
  EXPECT_EQ(l[2], "123.5,,,,,,");
  EXPECT_EQ(l[3], "123.6,0.5000,,0.00,1230.60,530.00,0.00");
}

TEST(LasText, HeaderValuesThatWouldBreakTheLineAreRefused) {
  EXPECT_FALSE(header_value_problem("KVR-1 / 井 1"));
  EXPECT_FALSE(header_value_problem(""));
  // Besides control characters the colon is refused, as it parts the value from its description in
  // a header line.
  for (const char* bad : {"a\nb", "tab\there", "09:05", "\x7f"}) EXPECT_TRUE(header_value_problem(bad)) << bad;
}

void write_records(const std::filesystem::path& file, size_t records,
                   const std::vector<std::pair<uint32_t, float>>& set) {
  // Records not named in the set stay all zero and so count as never written. Each index must be
  // below the record count, since nothing checks it here.
  std::vector<uint8_t> bytes(records * kRecordBytes, 0);
  for (auto [j, v] : set)
    for (int k = 0; k < kRecordFields; ++k) le::put_f32(&bytes[j * kRecordBytes + 4 * k], v + k);
  test::write_bytes(file, bytes);
}

TEST(HistoryForExport, FromTheFirstWrittenRecordToTheStoredDepth) {
  test::TempDir dir;
  const auto file = dir / kHistoryFileName;
  std::string error, warning;
  EXPECT_FALSE(read_history_for_export(dir.path(), 100, error, warning));
  EXPECT_NE(error.find("no history file"), std::string::npos) << error;

  write_records(file, kCreatedRecords, {});
  // Cleared so that the message of the previous case cannot satisfy the next check.
  error.clear();
  EXPECT_FALSE(read_history_for_export(dir.path(), 100, error, warning));
  EXPECT_NE(error.find("no record"), std::string::npos) << error;

  write_records(file, kCreatedRecords, {{40, 1.0f}, {42, 2.0f}, {200, 9.0f}});
  auto e = read_history_for_export(dir.path(), 100, error, warning);
  ASSERT_TRUE(e) << error;
  EXPECT_TRUE(warning.empty()) << warning;
  EXPECT_EQ(e->first, 40u);
  ASSERT_EQ(e->records.size(), 61u) << "records 40 … 100; record 200 lies beyond the stored depth";
  // Field 5 of record 40, written as 1 + 5. The entries that follow are record 41, which was left
  // out, and record 42.
  EXPECT_EQ(e->records[0][5], 6.0f);
  EXPECT_TRUE(never_written(e->records[1]));
  EXPECT_EQ(e->records[2][0], 2.0f);

  // A file cut short: the records it holds, the rest unwritten, and a note.
  write_records(file, 50, {{40, 1.0f}, {42, 2.0f}});
  // The file now ends after record 49, but the extract still runs to the stored depth, with
  // records 50 to 100 filled in as unwritten.
  warning.clear();
  e = read_history_for_export(dir.path(), 100, error, warning);
  ASSERT_TRUE(e) << error;
  EXPECT_NE(warning.find("holds 50 records"), std::string::npos) << warning;
  EXPECT_EQ(e->records.size(), 61u);
  EXPECT_TRUE(never_written(e->records.back()));

  // A size no history file has.
  write_records(file, kCreatedRecords, {{40, 1.0f}});
  test::write_bytes(file, [&] {
    auto b = test::read_bytes(file);
    // Seven extra bytes leave a size that is no whole number of records.
    b.resize(b.size() + 7);
    return b;
  }());
  warning.clear();
  // An odd size only warns; the records are still returned.
  ASSERT_TRUE(read_history_for_export(dir.path(), 100, error, warning));
  EXPECT_NE(warning.find("may be damaged"), std::string::npos) << warning;
}

}  // namespace
}  // namespace kvr
