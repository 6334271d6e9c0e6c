// SPDX-License-Identifier: MIT

// Automatic printing through the kvr program: three metres drilled with
// printing on leave three drilling reports in printer.prn, each with the
// values of its metre; a printer held busy in the middle of a report keeps
// the instrument sampling, prints the report unchanged when it is ready
// again, and the metre passed meanwhile gets no report of its own; a
// report due when the printer fails is printed once it is back, though
// the failure switched automatic printing off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "shared/gb2312.h"
#include "support/drill_site.h"
#include "support/printed_text.h"
#include "support/run_kvr.h"

namespace kvr::test {
namespace {

constexpr uint8_t kPrintingOn = 0x08;

std::string line(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string line(const char* fmt, ...) {
  char buf[256];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  return buf;
}

// The report of the interval that ends at record `last` (ten records of
// 0.1 m), read from the history the run left, frozen at `t_s` seconds
// after the start at 09:05:07 on 15 March 2024.
std::vector<std::string> expected_report(const std::vector<uint8_t>& hs, uint32_t last, double t_s) {
  float peak = 0, minutes = 0;
  for (uint32_t j = last - 9; j <= last; ++j) {
    peak = std::max(peak, history_field(hs, j, 1));
    minutes += history_field(hs, j, 0);
  }
  const int clock_s = 9 * 3600 + 5 * 60 + 7 + static_cast<int>(t_s);
  return {"--------------------", line("总烃峰值%5.2f%% 迟到%6.1f米", peak, history_field(hs, last, 3)),
          line("1米钻时%5.2f分 井深%6.1f米", minutes, last / 10.0),
          line("2024-03-15 %2d:%02d:%02d", clock_s / 3600, clock_s / 60 % 60, clock_s % 60)};
}

std::vector<std::string> report_text(const std::vector<uint8_t>& report) { return printed_lines(report); }

TEST(PrintedReports, ThreeMetresLeaveThreeReportsAndThePumpReport) {
  TempDir dir;
  DrillSite site;
  site.status |= kPrintingOn;
  prepare_drill_site(dir.path(), site);
  const Pace pace;  // whole metres at T 50.5, 100.5, 150.5
  Script script;
  script.drill(pace).at(155, "key", "2").at(157, "key", "2").at(160, "end");
  RunResult r = run_kvr(dir.path(), script.text());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  const std::vector<uint8_t> prn = read_bytes(dir / "printer.prn");
  const std::vector<uint8_t> hs = read_bytes(dir / "hsdata.dat");
  const auto reports = drilling_reports(prn);
  ASSERT_EQ(reports.size(), 3u);
  for (int m = 1; m <= 3; ++m) {
    const auto text = report_text(reports[static_cast<size_t>(m - 1)]);
    ASSERT_GE(text.size(), 4u) << "metre " << m;
    const auto want = expected_report(hs, static_cast<uint32_t>(1000 + 10 * m), pace.time_of(100 * m - 1));
    EXPECT_EQ(std::vector<std::string>(text.begin(), text.begin() + 4), want) << "metre " << m;
  }
  // The pump switched off at 09:07:42 and on again at 09:07:44: its report
  // follows the last drilling report.
  const auto last = report_text(reports.back());
  ASSERT_EQ(last.size(), 6u);
  EXPECT_EQ(last[4], "--------------------");
  EXPECT_EQ(last[5], "Off[9:7:42] On[9:7:44]");
  const std::string pump_tail = "Off[9:7:42] On[9:7:44]\r\n";
  EXPECT_TRUE(std::equal(pump_tail.rbegin(), pump_tail.rend(), prn.rbegin()));
}

TEST(PrintedReports, BusyPrinterHoldsTheReportWhileSamplingGoesOn) {
  TempDir dir;
  DrillSite site;
  site.status |= kPrintingOn;
  prepare_drill_site(dir.path(), site);
  const Pace pace;
  Script script;
  script.drill(pace)
      .at(30, "printer", "busy 60")  // the first report stops in its gas line
      .at(102, "dump", "busy.json")
      .at(110, "printer", "ready")
      .at(111, "dump", "ready.json")
      .at(160, "end");
  RunResult r = run_kvr(dir.path(), script.text());
  ASSERT_EQ(r.status, 0) << r.err;

  // While the printer was busy the second metre was drilled and recorded,
  // the slot stayed full and printing stayed on.
  const auto busy = read_json(dir / "busy.json");
  EXPECT_EQ(busy["PRT"], 1);
  EXPECT_EQ(busy["ZT"].get<int>() & kPrintingOn, kPrintingOn);
  EXPECT_GE(busy["JS"].get<int>(), 10100000 + 100 * 100 * 3);  // past 101.03 m
  const std::vector<uint8_t> hs = read_bytes(dir / "hsdata.dat");
  for (uint32_t j = 1011; j <= 1020; ++j) EXPECT_GT(history_field(hs, j, 0), 0.0f) << "record " << j;
  EXPECT_EQ(read_json(dir / "ready.json")["PRT"], 0);

  // The first report with its own metre's values and time, then the third
  // metre's; the second metre, passed while the first was printing, has none.
  const auto reports = drilling_reports(read_bytes(dir / "printer.prn"));
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(report_text(reports[0]), expected_report(hs, 1010, pace.time_of(99)));
  EXPECT_EQ(report_text(reports[1]), expected_report(hs, 1030, pace.time_of(299)));
}

TEST(PrintedReports, ReportDueWhenThePrinterFailsIsPrintedOnceItIsBack) {
  // The printer turns busy before the first metre: the message comes up and
  // waits for the operator while the metre is drilled and its report
  // frozen. The answer switches automatic printing off, yet the report
  // that is due still prints, as soon as the printer can take it.
  TempDir dir;
  DrillSite site;
  site.status |= kPrintingOn;
  prepare_drill_site(dir.path(), site);
  const Pace pace;
  Script script;
  script.drill(pace)
      .at(45, "printer", "busy")
      .at(55, "key", "Enter")
      .at(58, "dump", "waiting.json")
      .at(60, "printer", "ready")
      .at(110, "dump", "later.json")
      .at(111, "end");
  RunResult r = run_kvr(dir.path(), script.text());
  ASSERT_EQ(r.status, 0) << r.err;
  const auto waiting = read_json(dir / "waiting.json");
  EXPECT_EQ(waiting["PRT"], 1);
  EXPECT_EQ(waiting["ZT"].get<int>() & kPrintingOn, 0);
  EXPECT_EQ(read_json(dir / "later.json")["PRT"], 0);
  const auto reports = drilling_reports(read_bytes(dir / "printer.prn"));
  ASSERT_EQ(reports.size(), 1u);  // the second metre came with printing off
  EXPECT_EQ(report_text(reports[0]), expected_report(read_bytes(dir / "hsdata.dat"), 1010, pace.time_of(99)));
}

}  // namespace
}  // namespace kvr::test
