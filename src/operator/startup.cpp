// SPDX-License-Identifier: MIT

// Start-up of the instrument, in the order the instrument has always
// followed: font, graphics, palette, start screen, parameters, calibration,
// position restore, main menu, panel, history, board counters, supply test,
// version text, then the first pass of the event poll.
#include <algorithm>
#include <cstdio>

#include "history/curve.h"
#include "history/history_record.h"
#include "maintenance/supply_test.h"
#include "operator/instrument.h"
#include "platform/files.h"
#include "platform/font_search.h"
#include "settings/calibration_file.h"
#include "settings/clock_offset_file.h"
#include "settings/parameter_file.h"
#include "shared/depth_units.h"
#include "shared/gb2312.h"

namespace kvr {
namespace {

// The text the instrument shows before its screen starts: the start's own
// line on stdout, a condition that ends the start on stderr with every other
// message of the program.
void console(const char* text, std::FILE* stream = stdout) {
  std::fputs(text, stream);
  std::fflush(stream);
}

constexpr int kFontMissingStatus = 3;
constexpr int kNoStoreStatus = 4;
constexpr int kClearingUnfinishedStatus = 5;

}  // namespace

void Instrument::load_palette() {
  auto bytes = read_file_prefix(platform.workdir / "grelwin.plt", st._Palette.size());
  if (!bytes) return;  // the kit's default colours stay
  std::copy(bytes->begin(), bytes->end(), st._Palette.begin());
  // A short file leaves the rest of the (zeroed) buffer: those colours are black.
  for (int k = 0; k < 17; ++k) kit.set_color(k, st._Palette[k * 3], st._Palette[k * 3 + 1], st._Palette[k * 3 + 2]);
}

void Instrument::draw_start_screen() {
  kit._Block(0, 0, 80, 480, 7);
  kit._Bar(8, 8, 624, 464, 15, 0x95950000u);
  kit._Box(16, 360, 608, 94);
  kit._Background = 15;
  kit._Box(544, 14, 80, 30);
  panel.dispdate();
  kit._Box(408, 44, 216, 48);
  main_menu.lamp_labels();
  kit.scroll_v_box(608, 92, 268, 242, 0, 1, st.Newpos, st.Oldpos);
  kit.scroll_h_box(408, 344, 200, 1, 0, 5, st.HNewpos, st.HOldpos);
  kit._Box(408, 92, 200, 252);
}

std::optional<int> Instrument::start() {
  // 1-4: the font, the board's first register write, the fatal case.
  const auto fonts = find_font_files();
  board.ports().outb(static_cast<uint16_t>(st.baseaddr + 1), 0);
  const char* const kFontMessage = "\n\n\nCan't open file HZK16J !!\n\n\n";
  if (fonts.empty()) {
    console(kFontMessage, stderr);
    return kFontMissingStatus;
  }
  // 5: graphics mode (the kit's standard colours, the pointer shown) and the
  // font: a file found that cannot be loaded gives way to the next one found.
  kit.default_palette();
  kit.light_mouse();
  if (!kit.load_first_HZK(fonts)) {
    console(kFontMessage, stderr);
    return kFontMissingStatus;
  }
  console("HZK IN XMS\n");
  // 6-7: kit colours and the palette file.
  kit._TextColor = 0;
  kit._Background = 7;
  kit._EditColor = 1;
  kit._EditBk = 15;
  load_palette();
  // A clearing of the history decided and cut short is finished first, so
  // that nothing reads a mix of the old well and the new one.
  if (!clearing.finish_interrupted()) return kClearingUnfinishedStatus;
  // A file replaced through a side file may have been cut short there:
  // such a side file is left over, never taken.
  for (const char* name :
       {"system.dat", "JCBM.dat", kHistoryFileName, kStopTimeFileName, kOffBottomLoadFileName, kClockOffsetFileName})
    remove_side_file(platform.workdir / name);
  upgrade.remove_leftover();
  // The date and time the operator set in the parameter editor, before
  // anything shows or records the time.
  platform.clock.set_offset_hundredths(load_clock_offset(platform.workdir));
  // 8: the start screen, drawn while the display is blanked.
  kit.close_display();
  draw_start_screen();
  // 9-11: parameters, calibration table, positions and status.
  load_parameters(st, platform.workdir);
  update_XXX9(st);
  load_JCBM(st, platform.workdir);
  depth.GETZT(DepthTracker::kRestore);
  // The curve window stands at the hole depth, as the sampling cycle places
  // it at each drilling-time interval, and the string weight of the last
  // off-bottom reading is known again.
  st.Newpos = curve_top_for_depth(depth_metres(st.JS));
  if (auto kN = off_bottom_load.load()) sampler.set_off_bottom_load(*kN);
  // 12-13: main menu, display on, the measurement panel.
  main_menu.mainmenu(0);
  kit.open_display();
  kit.delight_mouse();
  panel.parameters_init();
  kit.light_mouse();
  // 14: there is no critical-error hook to install: a device error never
  // ends the program or prompts on its own; the floppy operations see it in
  // the result of their own file calls and set ERROR from it.
  // 15: the history into memory; the clock is brought up to date first, as
  // the load holds the screen for a while.
  panel.disptime(1);
  if (!history.loaddisk(1)) {
    console("NO XMS\n", stderr);
    return kNoStoreStatus;
  }
  // A power cut may have kept history steps newer than the positions: the
  // hole has reached the newest step at least.
  if (const auto newest = history.newest_durable_step(); newest && depth.hole_depth_reached_step(*newest))
    st.Newpos = curve_top_for_depth(depth_metres(st.JS));
  // 16: the board's counters.
  board.ports().outb(static_cast<uint16_t>(st.baseaddr + 5), 1);
  for (int16_t c = 0; c < 3; ++c) {
    board.pm515setc(st.baseaddr, c, 2);
    board.pm515writec(st.baseaddr, c, 0);
  }
  // 17: the power-supply self-test.
  coldopen(st, kit, board);
  // 18: the version text.
  kit.outxys(65, 455, 4, gb("版本:KVR-2.01"));
  // 19: input mode 1, read once through the event poll.
  kit.ungeth(361);
  poll.geth();
  return std::nullopt;
}

}  // namespace kvr
