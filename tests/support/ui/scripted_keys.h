// SPDX-License-Identifier: MIT

// A scripted event poll for the kit's dialogs: hands out the given codes
// in order. A click is a code 401 with the pointer placed first. Running
// out of codes is a test failure; Esc is returned so the dialog ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>

#include "ui/kit.h"

namespace kvr::test {

struct ScriptedKeys {
  struct Event {
    uint16_t code;
    int x = -1, y = -1;  // pointer for a click
  };
  std::deque<Event> events;
  int reads = 0;

  ScriptedKeys& keys(std::initializer_list<uint16_t> codes) {
    for (uint16_t c : codes) events.push_back({c});
    return *this;
  }
  ScriptedKeys& type(const char* text) {
    for (const char* p = text; *p; ++p) events.push_back({static_cast<uint16_t>(static_cast<uint8_t>(*p))});
    return *this;
  }
  ScriptedKeys& click(int x, int y, uint16_t code = 401) {
    events.push_back({code, x, y});
    return *this;
  }

  // Installs this script as the kit's key reader.
  void attach(ui::Kit& kit) {
    kit.geth = [this, &kit]() -> uint16_t {
      ++reads;
      if (events.empty()) {
        ADD_FAILURE() << "the dialog read more keys than the script holds";
        return 27;
      }
      Event e = events.front();
      events.pop_front();
      if (e.x >= 0) {
        kit._MouseCol = e.x;
        kit._MouseRow = e.y;
      }
      return e.code;
    };
  }
};

}  // namespace kvr::test
