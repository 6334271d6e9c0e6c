// SPDX-License-Identifier: MIT

#include "operator/instrument.h"

#include <iostream>

#include "history/curve.h"
#include "platform/spool_printer.h"

namespace kvr {

// Builds the instrument's parts and joins them with callbacks. The kit gets its input from the
// event poll, whose passes run the sampler, so measuring goes on while a dialog waits. Members are
// built in the order the class declares them, and many take references to earlier ones, so that
// order must hold. The callbacks capture this, so the object must stay where it was built.
Instrument::Instrument(Platform p, MaintenancePaths paths)
    : platform(std::move(p)),
      host(platform.clock, platform.display, screen, input),
      kit(screen, input, host),
      panel(st, kit, platform.clock),
      main_menu(st, kit),
      poll(st, kit, host, panel),
      board(platform.ports),
      cmos(platform.cmos),
      depth(st, cmos),
      history(st, kit, platform.workdir),
      lag(st, depth, history),
      sampler(st, board, platform.clock, depth, lag, history, cmos),
      spool(platform.printer ? nullptr : std::make_unique<SpoolPrinter>(platform.workdir / "printer.prn", std::cerr)),
      printer(platform.printer ? *platform.printer : *spool,
              PrinterHooks{[this] {
                             // A busy printer is waited for with sampling going on; keys wait.
                             host.pass(1, true);
                             sampler.SAMP();
                           },
                           [this] { panel.disptime(1); }, [this] { panel.parameters_update(); }}),
      commands(st, kit, panel, main_menu, poll, board, cmos, depth, platform.clock, printer, platform.master_code,
               platform.workdir),
      notices(kit),
      off_bottom_load(platform.workdir),
      drive_a(platform.workdir / paths.drive_a),
      backup(st, kit, history, drive_a, [this](int T) { panel.disptime(T); }),
      clearing(
          st, kit, depth, cmos, platform.workdir, [this](int T) { panel.disptime(T); },
          [this] { poll.sampler = nullptr; }),
      upgrade(st, kit, history, drive_a,
              paths.program ? std::optional(platform.workdir / *paths.program) : std::nullopt,
              [this](int T) { panel.disptime(T); }) {
  kit.geth = [this] { return poll.geth(); };
  kit.wait_pass = [this] { poll.wait_pass(); };
  poll.menu = &main_menu.menu;
  poll.sampler = [this] { sampler.SAMP(); };
  // The standing notices sit over the curve window: painted again after
  // every redraw of it.
  poll.curve_redraw = [this] {
    // The curves come first, as they would paint over the notices.
    redraw(st, kit, history);
    notices.paint();
  };
  // The plain redraw, without the painting of notices that the poll's callback adds.
  notices.curve_redraw = [this] { redraw(st, kit, history); };
  sampler.off_bottom_load_read = [this](float kN) { off_bottom_load.store(kN); };
  commands.floppy_backup = [this] { backup.command(); };
  // Clearing and the upgrade end in the halt once they have done their work.
  const auto then_halt = [this](std::function<bool()> command) {
    // Keeps its own copy of command, because the parameter is gone by the time the menu runs this.
    return [this, command] {
      // A command that returns false leaves the instrument running, and control goes back to the
      // main loop.
      if (!command()) return;
      // Must come before halt, which never returns.
      panel.disptime(2);
      halt();
    };
  };
  commands.clear_data = then_halt([this] { return clearing.command(); });
  commands.upgrade = then_halt([this] { return upgrade.command(); });
}

void Instrument::watch_alarms() {
  alarms = std::make_unique<Alarms>(platform.clock, platform.workdir);
  // The sampler gets a bare pointer; the instrument keeps ownership, so the alarms must not be
  // reset while sampling can still run.
  sampler.alarms = alarms.get();
  poll.acknowledge_alarms = [this] { alarms->acknowledge(st); };
}

}  // namespace kvr
