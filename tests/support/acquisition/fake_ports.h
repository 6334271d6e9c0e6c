// SPDX-License-Identifier: MIT

// A scripted IoPorts for driver tests: it logs every access and answers
// reads from per-port queues (falling back to a per-port constant).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "platform/io_ports.h"

namespace kvr::test {

struct PortAccess {
  enum Kind { kInb, kOutb, kInw, kOutw, kSettle } kind;
  uint16_t port;
  uint16_t value;  // written value, the value a read returned, or the settling count
  bool operator==(const PortAccess&) const = default;
};

class FakePorts : public IoPorts {
 public:
  uint8_t inb(uint16_t port) override {
    const uint16_t v = next(port);
    log.push_back({PortAccess::kInb, port, static_cast<uint8_t>(v)});
    return static_cast<uint8_t>(v);
  }
  void outb(uint16_t port, uint8_t value) override { log.push_back({PortAccess::kOutb, port, value}); }
  uint16_t inw(uint16_t port) override {
    const uint16_t v = next(port);
    log.push_back({PortAccess::kInw, port, v});
    return v;
  }
  void outw(uint16_t port, uint16_t value) override { log.push_back({PortAccess::kOutw, port, value}); }
  void settle(int32_t delaytimes) override {
    log.push_back({PortAccess::kSettle, 0, static_cast<uint16_t>(delaytimes)});
  }

  // Reads of `port` return these values in order, then `constant[port]`.
  std::map<uint16_t, std::deque<uint16_t>> queued;
  std::map<uint16_t, uint16_t> constant;
  std::vector<PortAccess> log;

  size_t count(PortAccess::Kind kind, uint16_t port) const {
    size_t n = 0;
    for (const auto& a : log) n += (a.kind == kind && a.port == port) ? 1 : 0;
    return n;
  }

 private:
  uint16_t next(uint16_t port) {
    auto& q = queued[port];
    if (!q.empty()) {
      const uint16_t v = q.front();
      q.pop_front();
      return v;
    }
    const auto it = constant.find(port);
    return it == constant.end() ? 0 : it->second;
  }
};

}  // namespace kvr::test
