// SPDX-License-Identifier: MIT

// The pieces the operator commands work on, with a scripted key reader in
// place of the event poll: every wait of a dialog takes the next code of
// the script. A script that runs dry answers Esc, so that a test expecting
// fewer dialogs than the program opens ends instead of hanging, and the
// overrun is counted.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>

#include "operator/event_poll.h"
#include "operator/main_menu.h"
#include "settings/cmos_store.h"
#include "shared/state.h"
#include "support/kit_fixture.h"
#include "support/memory_cmos.h"

namespace kvr::test {

// A click of the left button at a pixel, as the event poll reports it.
struct Click {
  int x, y;
};

struct ScriptedKeys {
  std::deque<uint16_t> codes;
  std::deque<Click> clicks;  // pointer positions for the 401 codes, in order
  int reads = 0;
  int overruns = 0;
  // Called before each read with the number of reads so far (inspection of
  // the screen while a dialog waits).
  std::function<void(int)> on_read;

  void type(const std::string& text) {
    for (char c : text) codes.push_back(static_cast<uint8_t>(c));
  }
  void key(uint16_t c) { codes.push_back(c); }
  void click(int x, int y) {
    codes.push_back(code::kMouseLeft);
    clicks.push_back({x, y});
  }
};

struct CommandRig : ::testing::Test, KitFixture {
  CommandRig() : cmos(cmos_bytes), main_menu(st, kit) {
    kit._Background = 15;
    kit.geth = [this] { return next_code(); };
    main_menu.mainmenu(0);
  }

  uint16_t next_code() {
    if (keys.on_read) keys.on_read(keys.reads);
    ++keys.reads;
    if (keys.codes.empty()) {
      ++keys.overruns;
      return code::kEsc;
    }
    const uint16_t c = keys.codes.front();
    keys.codes.pop_front();
    if (c == code::kMouseLeft && !keys.clicks.empty()) {
      kit._MouseCol = keys.clicks.front().x;
      kit._MouseRow = keys.clicks.front().y;
      keys.clicks.pop_front();
    }
    return c;
  }

  bool menu_shows(int set) const {
    for (int j = 0; j < 14; ++j)
      if (main_menu.menu.buttons[j].name != st.KEYSTR[set][j]) return false;
    return true;
  }

  State st;
  MemoryCmos cmos_bytes;
  CmosStore cmos;
  MainMenu main_menu;
  ScriptedKeys keys;
};

}  // namespace kvr::test
