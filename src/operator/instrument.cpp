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
      upgrade(st, kit, history, drive_a,
              paths.program ? std::optional(platform.workdir / *paths.program) : std::nullopt,
              [this](int T) { panel.disptime(T); }) {
  kit.geth = [this] { return poll.geth(); };
  poll.menu = &main_menu.menu;
  poll.sampler = [this] { sampler.SAMP(); };
  poll.curve_redraw = [this] { redraw(st, kit, history); };
  commands.floppy_backup = [this] { backup.command(); };
  // Clearing and the upgrade end in the halt once they have done their work.
  const auto then_halt = [this](std::function<bool()> command) {
    return [this, command] {
      if (!command()) return;
      panel.disptime(2);
      halt();
    };
  };
  commands.clear_data = then_halt([this] { return clearing.command(); });
  commands.upgrade = then_halt([this] { return upgrade.command(); });
}

}  // namespace kvr
