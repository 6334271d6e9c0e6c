// SPDX-License-Identifier: MIT

// The printer routines: one byte to the port with the busy wait and the
// strobe (print), text sent as it is (prtstr1) or with every digit, point,
// minus, colon, per cent and space made full-width (prtstr, table QJ), and
// the line end (RT). The reports and the screen dump (reports.h,
// screen_dump.h) are built on them.
//
// Printing sits below the operator side: what a routine does to the screen
// ("请稍候..." in the time box, the panel refresh) and what the busy wait
// runs (one wait step of the program and the sampling cycle) are handed in.
#pragma once

#include <array>
#include <functional>
#include <string_view>

#include "platform/printer_port.h"

namespace kvr {

struct PrinterHooks {
  // One pass of the busy wait: the program's wait step and SAMP.
  std::function<void()> wait_step;
  // "请稍候..." in the time box (disptime(1)).
  std::function<void()> please_wait;
  // The measurement panel's refresh (parameters_update).
  std::function<void()> panel_update;
};

// The ten full-width digits "０" … "９" (GB2312 A3 B0 … A3 B9).
extern const std::array<const char*, 10> QJ;

// The full-width form prtstr sends for a character, or null when the
// character goes out as it is.
const char* full_width(char c);

class Printer {
 public:
  Printer(PrinterPort& port, PrinterHooks hooks) : port_(port), hooks_(std::move(hooks)) {}

  // Latches the low byte of ch, waits while the printer is busy (running
  // the wait step on every poll, however long that takes), then strobes.
  void print(int ch);
  // "请稍候..." in the time box, then every byte of str unchanged.
  void prtstr1(std::string_view str);
  // str with the characters of the full-width table converted, each
  // converted character going out through prtstr1.
  void prtstr(std::string_view str);
  // Carriage return and line feed, then the panel refresh.
  void RT();

  // The go/no-go test before a report or a dump: status bit 7.
  bool ready();
  // The end of a report or dump (the spool file is flushed to disk).
  void end_of_job() { port_.end_of_job(); }

  void please_wait() {
    if (hooks_.please_wait) hooks_.please_wait();
  }
  void panel_update() {
    if (hooks_.panel_update) hooks_.panel_update();
  }

 private:
  PrinterPort& port_;
  PrinterHooks hooks_;
};

}  // namespace kvr
