// SPDX-License-Identifier: MIT

// The drilling and pump reports byte for byte, and the busy wait that keeps
// the instrument sampling while the printer cannot take a byte.
#include "printing/reports.h"

#include <gtest/gtest.h>

#include <string>

#include "shared/gb2312.h"
#include "support/recording_printer.h"

namespace kvr::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Bytes gbb(std::string_view utf8) { return bytes(gb(utf8)); }

const Bytes kCrLf = {0x0D, 0x0A};

Bytes rule() {
  Bytes r;
  for (int i = 0; i < 20; ++i) r = r + Bytes{0xA3, 0xAD};
  return r;
}

// The lines of a stream, split at CR LF (the CR LF not included).
std::vector<Bytes> lines_of(const Bytes& s) {
  std::vector<Bytes> lines(1);
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == 0x0D && i + 1 < s.size() && s[i + 1] == 0x0A) {
      lines.emplace_back();
      ++i;
    } else {
      lines.back().push_back(s[i]);
    }
  }
  return lines;
}

struct ReportTest : ::testing::Test {
  ReportTest() {
    st.PRT = 1;
    st.PY = {9.5f, 12.0f, 1.23f, 1234.5f, 50.0f / 60.0f, 1235.0f, 10.0f};
    st.Pd = date_record(2024, 3, 15);
    st.Pt = time_record(9, 5, 7);
  }
  State st;
  RecordingPrinter port;
  int waits = 0, please_waits = 0, panel_updates = 0;
  Printer printer{port, PrinterHooks{[this] { ++waits; }, [this] { ++please_waits; }, [this] { ++panel_updates; }}};
};

TEST_F(ReportTest, DrillingReportIsTheExactStream) {
  prtdata(printer, st);
  // 1.23 % and 1234.5 m; 10 steps make 1 m; 0.83 min; 1235.0 m; the time
  // of the freeze.
  const Bytes gas =
      gbb("总烃峰值") + Bytes{0xA1, 0xA1, 0xA3, 0xB1, 0xA3, 0xAE, 0xA3, 0xB2, 0xA3, 0xB3, 0xA3, 0xA5, 0xA1, 0xA1} +
      gbb("迟到") + Bytes{0xA3, 0xB1, 0xA3, 0xB2, 0xA3, 0xB3, 0xA3, 0xB4, 0xA3, 0xAE, 0xA3, 0xB5} + gbb("米");
  const Bytes interval = Bytes{0xA3, 0xB1} + gbb("米钻时") +
                         Bytes{0xA1, 0xA1, 0xA3, 0xB0, 0xA3, 0xAE, 0xA3, 0xB8, 0xA3, 0xB3} + gbb("分") +
                         Bytes{0xA1, 0xA1} + gbb("井深") +
                         Bytes{0xA3, 0xB1, 0xA3, 0xB2, 0xA3, 0xB3, 0xA3, 0xB5, 0xA3, 0xAE, 0xA3, 0xB0} + gbb("米");
  const Bytes when = {0xA3, 0xB2, 0xA3, 0xB0, 0xA3, 0xB2, 0xA3, 0xB4, 0xA3, 0xAD, 0xA3, 0xB0, 0xA3,
                      0xB3, 0xA3, 0xAD, 0xA3, 0xB1, 0xA3, 0xB5, 0xA1, 0xA1, 0xA1, 0xA1, 0xA3, 0xB9,
                      0xA3, 0xBA, 0xA3, 0xB0, 0xA3, 0xB5, 0xA3, 0xBA, 0xA3, 0xB0, 0xA3, 0xB7};
  const Bytes expected = Bytes{0x1B, 0x31, 0x00} + rule() + kCrLf + gas + kCrLf + interval + kCrLf + when + kCrLf;
  EXPECT_EQ(port.bytes, expected);
  EXPECT_EQ(st.PRT, 0);
  EXPECT_EQ(port.jobs_ended, 1);
  EXPECT_EQ(panel_updates, 4);  // one per line end
  EXPECT_EQ(waits, 0);          // a ready printer is never waited for
}

TEST_F(ReportTest, NegativeValuesShortIntervalsAndEarlyHoursPrintFullWidth) {
  st.PY[2] = -0.5f;  // a gas peak below the sensor's zero
  st.PY[6] = 5.0f;   // an interval of 0.5 m: 0 whole metres
  st.Pd = date_record(1999, 3, 7);
  st.Pt = time_record(8, 5, 9);
  prtdata(printer, st);
  const std::vector<Bytes> lines = lines_of(port.bytes);
  ASSERT_EQ(lines.size(), 5u);
  const Bytes minus_half = {0xA3, 0xAD, 0xA3, 0xB0, 0xA3, 0xAE, 0xA3, 0xB5, 0xA3, 0xB0};
  EXPECT_EQ(Bytes(lines[1].begin() + 8, lines[1].begin() + 18), minus_half);
  const Bytes zero_metres = Bytes{0xA3, 0xB0} + gbb("米钻时");
  EXPECT_EQ(Bytes(lines[2].begin(), lines[2].begin() + 8), zero_metres);
  // 1999-03-07, a full-width space, then 8:05:09 with the hour in two
  // places (another full-width space before the 8).
  const Bytes when = {0xA3, 0xB1, 0xA3, 0xB9, 0xA3, 0xB9, 0xA3, 0xB9, 0xA3, 0xAD, 0xA3, 0xB0, 0xA3,
                      0xB3, 0xA3, 0xAD, 0xA3, 0xB0, 0xA3, 0xB7, 0xA1, 0xA1, 0xA1, 0xA1, 0xA3, 0xB8,
                      0xA3, 0xBA, 0xA3, 0xB0, 0xA3, 0xB5, 0xA3, 0xBA, 0xA3, 0xB0, 0xA3, 0xB9};
  EXPECT_EQ(lines[3], when);
  EXPECT_TRUE(lines[4].empty());
}

TEST_F(ReportTest, PumpReportLineGoesOutAsPlainText) {
  print_pump_report(printer, "Off[9:5:7] On[10:7:0]");
  EXPECT_EQ(port.bytes, rule() + kCrLf + bytes("Off[9:5:7] On[10:7:0]") + kCrLf);
  EXPECT_EQ(port.jobs_ended, 1);
  EXPECT_EQ(please_waits, 21);  // each full-width minus, then the line
}

TEST_F(ReportTest, BusyPrinterIsWaitedForWithTheWaitStepAndLosesNothing) {
  prtdata(printer, st);
  const Bytes unbroken = port.bytes;
  port.bytes.clear();
  st.PRT = 1;
  port.busy_after = 40;  // half-way through the gas line
  port.busy_reads = 250;
  bool prt_held = true;
  waits = 0;
  PrinterHooks hooks{[&] {
                       ++waits;
                       prt_held = prt_held && st.PRT == 1;
                     },
                     {},
                     {}};
  Printer waiting(port, hooks);
  prtdata(waiting, st);
  EXPECT_EQ(waits, 250);
  EXPECT_TRUE(prt_held);  // the slot stays full while the report prints
  EXPECT_EQ(port.bytes, unbroken);
  EXPECT_EQ(st.PRT, 0);
}

}  // namespace
}  // namespace kvr::test
