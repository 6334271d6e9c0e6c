// SPDX-License-Identifier: MIT

// What the kit costs for the screens it draws most: the start screen's
// ground and dot frame, a line of mixed text, the eight panel figures, a
// full screen menu redraw, and a screenshot.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "platform/headless_display.h"
#include "platform/host.h"
#include "platform/virtual_clock.h"
#include "shared/gb2312.h"
#include "ui/kit.h"
#include "ui/screenshot.h"

namespace {

// Times drawing calls of the kit and the PNG writer on a headless display. Each benchmark builds a
// World of its own before its timed loop, so loading the palette and font stays out of the
// figures. Members are initialised in the order declared: host is built from the four above it and
// kit from host, so that order must hold.
struct World {
  kvr::VirtualClock clock{kvr::DateTime{}};
  kvr::Screen screen;
  kvr::InputQueue input;
  kvr::HeadlessDisplay display;
  kvr::Host host{clock, display, screen, input};
  kvr::ui::Kit kit{screen, input, host};
  World() {
    kit.default_palette();
    kit.load_HZK(std::string(KVR_BUILD_DATA_DIR) + "/HZK16J");
  }
};

void BM_StartScreenGroundAndFrame(benchmark::State& state) {
  World w;
  for (auto _ : state) {
    w.kit._Block(0, 0, 80, 480, 7);
    w.kit._Bar(8, 8, 624, 464, 15, 0x95950000);
  }
  benchmark::DoNotOptimize(w.screen.pixels.data());
}
BENCHMARK(BM_StartScreenGroundAndFrame);

void BM_MixedTextLine(benchmark::State& state) {
  World w;
  std::string line = kvr::gb("井深 1234.56 m 钻头位置 1200.00 m 大钩高度 12.34 m");
  // The text is converted once, above the loop, so only the drawing is timed.
  for (auto _ : state) w.kit.putxys(0, 200, 0, 15, line);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_MixedTextLine);

void BM_EightPanelFigures(benchmark::State& state) {
  World w;
  // Two columns of four: s = 5 gives x = 40 + 184 = 224 and y = 66 + 72 = 138.
  for (auto _ : state)
    for (int s = 0; s < 8; ++s) w.kit.drawxybig(40 + 184 * (s / 4), 66 + 72 * (s % 4), 10, 0, "1234.56");
}
BENCHMARK(BM_EightPanelFigures);

void BM_MainMenuRedraw(benchmark::State& state) {
  World w;
  kvr::ui::ButtonType buttons[14];
  kvr::ui::ButtonMenu menu;
  menu.col = 3;
  menu.line = 370;
  menu.arrow_ctrl = 1;
  menu.current = 4;
  menu.buttons = buttons;
  menu.button_count = 14;
  for (int j = 0; j < 14; ++j) {
    // Multiplying before dividing spreads the rounding: the columns start at 0, 84, 169 and so on
    // to 507.
    buttons[j].x = static_cast<int16_t>((j % 7) * 592 / 7);
    buttons[j].y = static_cast<int16_t>((j / 7) * 40);
    buttons[j].w = 84;
    buttons[j].h = 34;
    buttons[j].butncolor = 0x8F70;
    buttons[j].pushcolor = 0x8C4F;
    buttons[j].high = 2;
    buttons[j].name = kvr::gb("系统参数");
  }
  for (auto _ : state) w.kit._DrawButtonMenu(menu);
}
BENCHMARK(BM_MainMenuRedraw);

void BM_Screenshot(benchmark::State& state) {
  World w;
  // Drawn once, outside the loop, so that the timing covers only writing the picture.
  w.kit._Block(0, 0, 80, 480, 7);
  w.kit._Bar(8, 8, 624, 464, 15, 0x95950000);
  std::string path = "/tmp/kvr_bench_kit_shot.png", error;
  for (auto _ : state)
    if (!kvr::ui::write_indexed_png(w.screen, path, error)) state.SkipWithError(error.c_str());
  std::remove(path.c_str());
}
BENCHMARK(BM_Screenshot);

}  // namespace
