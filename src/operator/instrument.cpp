#include "operator/instrument.h"

#include "history/curve.h"

namespace kvr {

Instrument::Instrument(Platform p)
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
      commands(st, kit, panel, main_menu, poll, board, cmos, depth, platform.clock, platform.master_code,
               platform.workdir) {
  kit.geth = [this] { return poll.geth(); };
  poll.menu = &main_menu.menu;
  poll.sampler = [this] { sampler.SAMP(); };
  poll.curve_redraw = [this] { redraw(st, kit, history); };
}

}  // namespace kvr
