// SPDX-License-Identifier: MIT

// CMOS bytes in memory that remember what was done to them: every byte
// write in order, the block writes, and how often they were flushed; and
// that can refuse writes or flushes as a failing medium does, and keep
// writes durably at once as CMOS RAM does.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/cmos_bytes.h"

namespace kvr::test {

class MemoryCmos : public CmosBytes {
 public:
  uint8_t read(uint8_t address) override { return address < 128 ? bytes[address] : 0; }
  void write(uint8_t address, uint8_t value) override {
    writes.push_back(address);
    if (refuse_writes) {
      failed = true;
      return;
    }
    if (address < 128) bytes[address] = value;
  }
  void write_block(uint8_t address, const uint8_t* data, size_t n) override {
    ++blocks;
    CmosBytes::write_block(address, data, n);
  }
  void sync() override {
    ++syncs;
    if (refuse_syncs) failed = true;
  }
  std::string take_failure() override { return std::exchange(failed, false) ? "refused" : ""; }
  bool durable_at_once() const override { return at_once; }

  std::array<uint8_t, 128> bytes{};
  int blocks = 0;               // block writes: one per value stored
  std::vector<uint8_t> writes;  // addresses, in write order
  int syncs = 0;
  bool refuse_writes = false;  // writes change nothing and fail
  bool refuse_syncs = false;   // flushes fail
  bool failed = false;
  bool at_once = false;  // a write is durable when made, as battery-backed CMOS RAM
};

}  // namespace kvr::test
