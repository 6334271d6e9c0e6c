// SPDX-License-Identifier: MIT

#include "printing/printer.h"

namespace kvr {
namespace {

// Control lines for each byte: strobe active (with initialise inactive and
// select active), then strobe inactive.
constexpr uint8_t kStrobeOn = 0x0D;
constexpr uint8_t kStrobeOff = 0x0C;

}  // namespace

const std::array<const char*, 10> QJ = {"\xA3\xB0", "\xA3\xB1", "\xA3\xB2", "\xA3\xB3", "\xA3\xB4",
                                        "\xA3\xB5", "\xA3\xB6", "\xA3\xB7", "\xA3\xB8", "\xA3\xB9"};

const char* full_width(char c) {
  if (c >= '0' && c <= '9') return QJ[static_cast<size_t>(c - '0')];
  switch (c) {
    case ' ':
      return "\xA1\xA1";  // "　"
    case '%':
      return "\xA3\xA5";  // "％"
    case '-':
      return "\xA3\xAD";  // "－"
    case '.':
      return "\xA3\xAE";  // "．"
    case ':':
      return "\xA3\xBA";  // "："
    default:
      return nullptr;
  }
}

// The data must be on the port before the strobe, and the strobe waits until the printer is not
// busy. Without a wait_step hook the loop simply polls.
void Printer::print(int ch) {
  port_.write_data(static_cast<uint8_t>(ch & 0xFF));
  while (!(port_.read_status() & printer_status::kNotBusy)) {
    if (hooks_.wait_step) hooks_.wait_step();
  }
  port_.write_control(kStrobeOn);
  port_.write_control(kStrobeOff);
}

// please_wait runs even for an empty string.
void Printer::prtstr1(std::string_view str) {
  please_wait();
  for (char c : str) print(static_cast<uint8_t>(c));
}

// Works byte by byte. Both bytes of a GB2312 pair lie above the ASCII characters of the table, so
// pairs already in str pass unchanged. "5m" goes out as A3 B5 6D.
void Printer::prtstr(std::string_view str) {
  for (char c : str) {
    if (const char* wide = full_width(c)) {
      prtstr1(wide);
    } else {
      print(static_cast<uint8_t>(c));
    }
  }
}

void Printer::RT() {
  print(13);
  print(10);
  panel_update();
}

// Reads the status once and does not wait, unlike print.
bool Printer::ready() { return port_.read_status() & printer_status::kNotBusy; }

}  // namespace kvr
