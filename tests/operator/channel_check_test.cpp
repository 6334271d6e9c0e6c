// SPDX-License-Identifier: MIT

// The channel check screen on the emulated board, the real kit, event poll
// and main menu, with a virtual clock: what it shows, how it scans, how it
// is left.
#include "operator/channel_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "operator/event_poll.h"
#include "operator/main_menu.h"
#include "operator/panel.h"
#include "platform/pc_keys.h"
#include "shared/gb2312.h"
#include "sim/emulated_pm515.h"
#include "support/kit_fixture.h"

namespace kvr {
namespace {

constexpr uint16_t kBase = 0x100;

// Passes every access to the board and counts the reads of the input word,
// which the screen makes once per bit at the end of each pass.
class CountingPorts : public IoPorts {
 public:
  explicit CountingPorts(IoPorts& inner) : inner_(inner) {}
  uint8_t inb(uint16_t port) override { return inner_.inb(port); }
  void outb(uint16_t port, uint8_t value) override { inner_.outb(port, value); }
  uint16_t inw(uint16_t port) override {
    if (port == kBase + 6) ++input_reads;
    return inner_.inw(port);
  }
  void outw(uint16_t port, uint16_t value) override { inner_.outw(port, value); }
  void settle(int32_t delaytimes) override { inner_.settle(delaytimes); }
  int input_reads = 0;

 private:
  IoPorts& inner_;
};

struct CheckScreen : ::testing::Test {
  test::KitFixture fx;
  State st;
  Panel panel{st, fx.kit, fx.clock};
  EventPoll poll{st, fx.kit, fx.host, panel};
  MainMenu main{st, fx.kit};
  sim::EmulatedPm515 board;
  CountingPorts ports{board};
  Pm515 driver{ports};
  // Run once per pass while the screen is open; each returns true when done.
  std::vector<std::function<bool()>> steps;

  void SetUp() override {
    fx.kit.geth = [this] { return poll.geth(); };
    poll.menu = &main.menu;
    main.mainmenu(0);
    panel.parameters_init();
    for (int16_t c = 0; c < 3; ++c) {
      driver.pm515setc(kBase, c, 2);
      driver.pm515writec(kBase, c, 0);
    }
    fx.host.add_pass_hook([this] {
      if (!steps.empty() && steps.front()()) steps.erase(steps.begin());
    });
  }
  void press(char c) { fx.input.push_key(*pc_key_for_char(c)); }
  void run() { CHECK(st, fx.kit, driver, poll, main.menu, panel); }
  uint64_t conversions() const { return board.conversions(); }
};

TEST_F(CheckScreen, AnalogueScanTakesOneChannelPerTenthAndEndsOnAnyKey) {
  std::vector<long> pass_at_conversion;
  uint16_t tick_while_open = 0;
  steps.push_back([&] {
    tick_while_open = st.DELAYTIME;
    if (pass_at_conversion.size() < conversions()) pass_at_conversion.push_back(fx.host.passes());
    if (conversions() < 5) return false;
    press('x');  // not a menu key: still ends the screen during the scan
    return true;
  });
  run();
  EXPECT_EQ(conversions(), 5u);
  EXPECT_EQ(ports.input_reads, 0);
  EXPECT_EQ(tick_while_open, 10);
  EXPECT_EQ(st.DELAYTIME, 100);
  ASSERT_EQ(pass_at_conversion.size(), 5u);
  // Ticks fall on the clock's tenths, so only the first wait may be shorter.
  EXPECT_LE(pass_at_conversion[1] - pass_at_conversion[0], 10);
  for (size_t i = 2; i < pass_at_conversion.size(); ++i) {
    EXPECT_EQ(pass_at_conversion[i] - pass_at_conversion[i - 1], 10) << "one channel per 0.1 s tick";
  }
  EXPECT_FALSE(fx.input.key_waiting()) << "the key that ends the screen is consumed";
}

TEST_F(CheckScreen, AtTheEndOfAPassOnlyAMenuKeyLeaves) {
  const uint8_t zt_before = st.ZT;
  steps.push_back([&] {
    if (ports.input_reads < 16) return false;
    EXPECT_EQ(conversions(), 16u);
    press('x');  // ignored here: the scan starts again
    return true;
  });
  steps.push_back([&] {
    if (ports.input_reads < 32) return false;
    press('2');  // the pump button's code: leaves, and is not carried out
    return true;
  });
  run();
  EXPECT_EQ(conversions(), 32u);
  EXPECT_EQ(ports.input_reads, 32);
  EXPECT_EQ(st.ZT, zt_before);
  EXPECT_EQ(st.DELAYTIME, 100);
  EXPECT_FALSE(fx.input.key_waiting());
}

// Draws `text` as the screen draws a reading on a blank white screen and
// compares that cell with the screen under test.
void expect_text(const test::KitFixture& fx, int col, int y, int colour, const std::string& text, bool put) {
  test::KitFixture ref;
  ref.kit._Background = 15;
  ref.kit._Block(0, 0, 80, 480, 15);
  if (put) {
    ref.kit.putxystr(col, y, colour, 15, text);
  } else {
    ref.kit.outxys(col, y, colour, text);
  }
  int differ = 0, ink = 0;
  for (int yy = y; yy < y + 16; ++yy) {
    for (int x = col * 8; x < col * 8 + static_cast<int>(text.size()) * 8; ++x) {
      differ += fx.screen.at(x, yy) != ref.screen.at(x, yy);
      ink += ref.screen.at(x, yy) == colour;
    }
  }
  EXPECT_GT(ink, 0) << text;
  EXPECT_EQ(differ, 0) << "\"" << text << "\" at column " << col << ", y " << y;
}

std::string reading(int number, unsigned value) {
  char s[32];
  std::snprintf(s, sizeof s, "%2d: %05u", number, value);
  return s;
}

TEST_F(CheckScreen, ShowsRawCodesCountersAndInputsInTheirPlaces) {
  board.hold_adc(0, 0);
  board.hold_adc(9, 4095);
  board.hold_adc(14, 123);
  board.set_din(3, true);
  board.set_din(12, true);
  board.inject_pulses(2, 10);
  Screen shown;
  steps.push_back([&] {
    if (ports.input_reads < 32) return false;  // two whole passes
    shown = fx.screen;
    press('2');
    return true;
  });
  run();
  test::KitFixture view;
  view.screen = shown;

  for (int ch = 0; ch < 16; ++ch) {
    const unsigned code = board.adc_code(ch);
    expect_text(view, 6 + 10 * (ch % 4), 40 + 18 * (ch / 4), 1, reading(ch, code), true);
  }
  // Counters 0 and 1 never moved; counter 2 shows its count one read late.
  expect_text(view, 6, 158, 1, reading(0, 0), true);
  expect_text(view, 21, 158, 1, reading(1, 0), true);
  expect_text(view, 36, 158, 1, reading(2, 65526), true);
  for (int k = 0; k < 16; ++k) {
    expect_text(view, 5 + 6 * (k % 8), k < 8 ? 268 : 286, 1, (k == 3 || k == 12) ? "1" : "0", true);
  }
  expect_text(view, 22, 20, 4, gb("模拟量检查"), false);
  expect_text(view, 22, 124, 4, gb("计数器检查"), false);
  expect_text(view, 22, 234, 4, gb("开关量检查"), false);
  for (int y : {38, 39, 142, 143, 252, 253}) {
    for (int x = 160; x < 280; ++x) ASSERT_EQ(shown.at(x, y), 4) << x << "," << y;
  }
  EXPECT_EQ(shown.at(300, 200), 15) << "the panel is white";
}

TEST_F(CheckScreen, LeavingRedrawsTheMeasurementPanel) {
  steps.push_back([&] {
    if (conversions() < 3) return false;
    press('2');
    return true;
  });
  run();
  EXPECT_EQ(fx.kit._TextColor, 0);
  // The same panel drawn on a screen that never showed the check.
  test::KitFixture ref;
  State ref_st;
  Panel ref_panel{ref_st, ref.kit, ref.clock};
  MainMenu ref_main{ref_st, ref.kit};
  ref_main.mainmenu(0);
  ref_panel.parameters_init();
  int differ = 0;
  for (int y = 14; y < 360; ++y) {
    for (int x = 16; x < 408; ++x) differ += fx.screen.at(x, y) != ref.screen.at(x, y);
  }
  EXPECT_EQ(differ, 0);
}

}  // namespace
}  // namespace kvr
