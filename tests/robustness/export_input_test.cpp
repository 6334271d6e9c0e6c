// SPDX-License-Identifier: MIT

// What kvr-export reads from outside — its command line and the history
// file — cases its fuzz target and a reading of the code turned up: a long
// header value breaking the LAS header, a history file cut inside a record
// exporting the record's missing fields as zeros, messages quoting a path
// or an option with control characters, and the instrument's files an
// export could be written over.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "history/history_export.h"
#include "shared/le_bytes.h"
#include "support/run_kvr.h"

namespace kvr {
namespace {

const std::string kExport = std::string(KVR_PROGRAM_DIR) + "/kvr-export";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// A history file of `records` records, record j (for each j in `written`)
// holding j + k in field k.
std::vector<uint8_t> history_with(size_t records, std::initializer_list<uint32_t> written) {
  std::vector<uint8_t> bytes(records * kRecordBytes, 0);
  for (uint32_t j : written)
    for (int k = 0; k < kRecordFields; ++k)
      le::put_f32(&bytes[j * kRecordBytes + 4 * static_cast<size_t>(k)], static_cast<float>(j + k));
  return bytes;
}

TEST(ExportInput, ALongHeaderValueKeepsEveryLineWhole) {
  HistoryExtract e;
  e.first = 10;
  e.records.push_back({1, 2, 3, 4, 5, 6});
  WellHeader h;
  h.company = std::string(300, 'C');
  h.well = "KVR-1";
  const std::vector<std::string> lines = lines_of(las_text(e, h));
  ASSERT_EQ(lines.size(), 28u) << "27 header lines and one record";
  const auto comp =
      std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind(" COMP", 0) == 0; });
  ASSERT_NE(comp, lines.end());
  EXPECT_EQ(*comp, " COMP.     " + h.company + " : COMPANY");
  EXPECT_EQ(*(comp + 1), " WELL.                    KVR-1 : WELL");
  for (size_t i = 1; i < 26; ++i) {
    if (lines[i][0] != ' ') continue;  // section and comment lines
    EXPECT_EQ(std::count(lines[i].begin(), lines[i].end(), ':'), 1) << lines[i];
  }
}

TEST(ExportInput, ARecordTheFileHoldsOnlyPartOfIsNeverWritten) {
  test::TempDir dir;
  std::vector<uint8_t> file = history_with(42, {40, 41});
  file.resize(41 * kRecordBytes + 10);  // cut inside record 41, after two of its fields
  test::write_bytes(dir / kHistoryFileName, file);
  std::string error, warning;
  const auto e = read_history_for_export(dir.path(), 42, error, warning);
  ASSERT_TRUE(e) << error;
  EXPECT_EQ(e->first, 40u);
  ASSERT_EQ(e->records.size(), 3u);
  EXPECT_EQ(e->records[0][5], 45.0f);
  EXPECT_TRUE(never_written(e->records[1])) << "record 41 is not whole in the file";
  EXPECT_TRUE(never_written(e->records[2]));
  EXPECT_NE(warning.find("holds 41 records"), std::string::npos) << warning;
  const auto lines = lines_of(las_text(*e, {}));
  const std::string nulls = "    -999.25    -999.25    -999.25    -999.25    -999.25    -999.25";
  EXPECT_EQ(lines[lines.size() - 2], "      4.1" + nulls);
  EXPECT_EQ(lines.back(), "      4.2" + nulls);
}

TEST(ExportInput, MessagesQuotingAPathOrAnOptionAreOneCleanLine) {
  test::TempDir dir;
  test::write_bytes(dir / kHistoryFileName, history_with(kCreatedRecords, {50}));
  const std::vector<std::vector<std::string>> cases = {
      {"--d\x7Fpth"},                                   // an unknown option without its value
      {"--workdir", "a\nb"},                            // no cmos.bin there
      {"--workdir", "a\x1b[2J", "--depth", "5"},        // no history file there
      {"--depth", "5.5", "-o", "no\ndir/well.las"},     // an output that cannot be written
      {"--depth", "5.5", "-o", "./\x01/../hsdata.dat"}  // over the instrument's own file
  };
  for (const auto& args : cases) {
    const test::RunResult r = test::run_program(dir.path(), kExport, args);
    EXPECT_NE(r.status, 0) << args[0];
    ASSERT_FALSE(r.err.empty()) << args[0];
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_TRUE(std::none_of(r.err.begin(), r.err.end() - 1, [](char c) {
      return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    })) << r.err;
  }
}

TEST(ExportInput, NeverOverTheJournalTheClockSettingOrTheStringWeight) {
  test::TempDir dir;
  test::write_bytes(dir / kHistoryFileName, history_with(kCreatedRecords, {50}));
  for (const char* own : {"hslog.dat", "clock.dat", "xzload.dat"}) {
    test::write_bytes(dir / own, {1, 2, 3});
    const test::RunResult r = test::run_program(dir.path(), kExport, {"--depth", "5.5", "-o", own});
    EXPECT_EQ(r.status, 2) << own;
    EXPECT_NE(r.err.find("will not write over"), std::string::npos) << r.err;
    EXPECT_EQ(test::read_bytes(dir / own), std::vector<uint8_t>({1, 2, 3})) << own;
  }
}

}  // namespace
}  // namespace kvr
