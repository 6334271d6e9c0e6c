// SPDX-License-Identifier: MIT

// A printer port for tests: keeps every byte the strobe hands over, and
// reads busy for as many status reads as a test asks for.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/printer_port.h"

namespace kvr::test {

struct RecordingPrinter : StrobedPrinter {
  std::vector<uint8_t> bytes;
  // Status reads still to answer busy (the not-busy bit clear); when
  // busy_after is set, that many bytes are taken first.
  long busy_reads = 0;
  long busy_after = -1;
  long status_reads = 0;
  int jobs_ended = 0;
  bool absent = false;

  uint8_t read_status() override {
    ++status_reads;
    if (absent) return printer_status::kNone;
    if (busy_reads > 0 && (busy_after < 0 || static_cast<long>(bytes.size()) >= busy_after)) {
      --busy_reads;
      return printer_status::kSelected | printer_status::kNoError;
    }
    return printer_status::kReady;
  }
  void end_of_job() override { ++jobs_ended; }

 protected:
  void take(uint8_t byte) override { bytes.push_back(byte); }
};

}  // namespace kvr::test
