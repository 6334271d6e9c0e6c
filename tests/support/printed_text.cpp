// SPDX-License-Identifier: MIT

#include "support/printed_text.h"

#include <algorithm>

#include "shared/gb2312.h"

namespace kvr::test {

// Turns printer bytes back into text in layers: drilling_reports cuts a stream into reports,
// printed_lines cuts bytes into lines, and printed_line maps full-width pairs to ASCII before the
// whole line goes from GB2312 to UTF-8.
std::string printed_line(const std::vector<uint8_t>& line) {
  std::string gb2312;
  for (size_t i = 0; i < line.size(); ++i) {
    const uint8_t b = line[i];
    // Zero past the end, so a lone last byte matches no pair and is copied.
    const uint8_t next = i + 1 < line.size() ? line[i + 1] : 0;
    char narrow = 0;
    if (b == 0xA1 && next == 0xA1) narrow = ' ';
    // For example 0xA3 0xB7 gives '0' + 7, the digit '7'.
    if (b == 0xA3 && next >= 0xB0 && next <= 0xB9) narrow = static_cast<char>('0' + (next - 0xB0));
    if (b == 0xA3 && next == 0xA5) narrow = '%';
    if (b == 0xA3 && next == 0xAD) narrow = '-';
    if (b == 0xA3 && next == 0xAE) narrow = '.';
    if (b == 0xA3 && next == 0xBA) narrow = ':';
    if (narrow) {
      gb2312 += narrow;
      ++i;
    } else {
      gb2312 += static_cast<char>(b);
    }
  }
  return utf8_from_gb(gb2312);
}

std::vector<std::string> printed_lines(const std::vector<uint8_t>& stream) {
  std::vector<std::string> lines;
  std::vector<uint8_t> line;
  for (size_t i = 0; i < stream.size(); ++i) {
    if (stream[i] == 0x0D && i + 1 < stream.size() && stream[i + 1] == 0x0A) {
      lines.push_back(printed_line(line));
      line.clear();
      ++i;
    } else {
      line.push_back(stream[i]);
    }
  }
  // A last line without CR LF still counts, while a stream ending in CR LF adds no empty line.
  if (!line.empty()) lines.push_back(printed_line(line));
  return lines;
}

std::vector<std::vector<uint8_t>> drilling_reports(const std::vector<uint8_t>& stream) {
  const std::vector<uint8_t> start = {0x1B, 0x31, 0x00};
  std::vector<std::vector<uint8_t>> reports;
  auto at = std::search(stream.begin(), stream.end(), start.begin(), start.end());
  while (at != stream.end()) {
    // Each piece leaves out its three start bytes; whatever precedes the first start is dropped.
    auto next = std::search(at + 3, stream.end(), start.begin(), start.end());
    reports.emplace_back(at + 3, next);
    at = next;
  }
  return reports;
}

}  // namespace kvr::test
