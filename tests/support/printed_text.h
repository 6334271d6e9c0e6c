// SPDX-License-Identifier: MIT

// Reads the text of what the instrument printed back out of a printer
// byte stream: the drilling reports (each begins with ESC "1" 0) as lines
// of UTF-8 text, the full-width digits, signs and spaces read as their
// ASCII forms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvr::test {

// One line of printed GB2312 text as UTF-8, full-width forms made ASCII.
std::string printed_line(const std::vector<uint8_t>& line);

// The stream cut at every CR LF, each piece read with printed_line.
std::vector<std::string> printed_lines(const std::vector<uint8_t>& stream);

// The pieces of a stream that begin with ESC "1" 0, each with what follows
// it up to the next such start.
std::vector<std::vector<uint8_t>> drilling_reports(const std::vector<uint8_t>& stream);

}  // namespace kvr::test
