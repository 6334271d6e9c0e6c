#include "operator/instrument.h"

#include "history/curve.h"

namespace kvr {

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
      commands(st, kit, panel, main_menu, poll, board, cmos, depth, platform.clock, platform.master_code),
      drive_a(platform.workdir / paths.drive_a),
      backup(st, kit, history, drive_a, [this](int T) { panel.disptime(T); }),
      clearing(
          st, kit, depth, platform.workdir, [this](int T) { panel.disptime(T); }, [this] { poll.sampler = nullptr; }),
      upgrade(st, kit, history, drive_a, std::move(paths.program), [this](int T) { panel.disptime(T); }) {
  kit.geth = [this] { return poll.geth(); };
  poll.menu = &main_menu.menu;
  poll.sampler = [this] { sampler.SAMP(); };
  poll.curve_redraw = [this] { redraw(st, kit, history); };
  commands.floppy_backup = [this] { backup.command(); };
  commands.clear_data = [this] {
    if (!clearing.command()) return;
    panel.disptime(2);
    halt();
  };
  commands.upgrade = [this] {
    if (!upgrade.command()) return;
    panel.disptime(2);
    halt();
  };
}

}  // namespace kvr
