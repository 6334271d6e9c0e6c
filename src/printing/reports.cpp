// SPDX-License-Identifier: MIT

#include "printing/reports.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "shared/gb2312.h"
#include "shared/truncate.h"

namespace kvr {
namespace {

// prtstr widens each minus to a pair, so the rule goes out as 40 bytes.
constexpr std::string_view kRule = "--------------------";

// printf into a string; the format is GB2312 text with conversions.
std::string formatted(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  char buf[256];
  const int n = std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  // vsnprintf returns the length the whole text needs, which can exceed the buffer; the result is
  // held to the 255 bytes that fit. A formatting error gives an empty string.
  return n < 0 ? std::string() : std::string(buf, std::min(static_cast<size_t>(n), sizeof buf - 1));
}

}  // namespace

void prtdata(Printer& printer, State& st) {
  static const std::string kGasLine = gb("总烃峰值%5.2f%% 迟到%6.1f米");
  static const std::string kIntervalLine = gb("%d米钻时%5.2f分 井深%6.1f米");
  // Sent through print because prtstr would turn the '1' into a two-byte character and break the
  // escape sequence.
  printer.print(0x1B);
  printer.print('1');
  printer.print(0x00);
  printer.prtstr(kRule);
  printer.RT();
  printer.prtstr(formatted(kGasLine.c_str(), st.PY[py::kIntervalGasPeak], st.PY[py::kLagDepth]));
  printer.RT();
  printer.prtstr(formatted(kIntervalLine.c_str(), trunc32(st.PY[py::kIntervalRecords]) / 10, st.PY[py::kIntervalTime],
                           st.PY[py::kHoleDepth]));
  printer.RT();
  printer.prtstr(formatted("%4d-%02d-%02d %2d:%02d:%02d", st.Pd.year, st.Pd.month, st.Pd.day, st.Pt.hour, st.Pt.minute,
                           st.Pt.second));
  printer.RT();
  // Emptied only after the last frozen value has been read: the busy wait inside print can run the
  // sampling cycle while the report is still going out.
  st.PRT = 0;
  printer.end_of_job();
}

void print_pump_report(Printer& printer, std::string_view off_on_line) {
  printer.prtstr(kRule);
  printer.RT();
  // prtstr1 keeps the digits and colons single-byte, where prtstr would widen them.
  printer.prtstr1(off_on_line);
  printer.RT();
  printer.end_of_job();
}

}  // namespace kvr
