// SPDX-License-Identifier: MIT

#include "app/pass_hooks.h"

#include <cstdio>
#include <cstdlib>

#include "platform/stop_request.h"

namespace kvr {

void end_run(Instrument& inst, Backends& backends, Feeds& feeds) {
  inst.shut_down();
  feeds.stop();
  backends.save_rig();
  backends.display.reset();
}

void add_pass_hooks(Instrument& inst, Backends& backends, ScriptRunner& runner, Feeds& feeds) {
  Clock& clock = *backends.clock;
  Display& display = *backends.display;
  // First of all, before the rig moves on to the pass's time: the files
  // are then those a right button taken at the previous pass leaves.
  inst.host.add_pass_hook([&inst, &backends, &feeds, &display, &clock] {
    const char* signal_name = stop_requested();
    if (!signal_name && !display.quit_requested()) return;
    if (signal_name)
      std::fprintf(stderr, "kvr: %s: orderly stop at %.2f s\n", signal_name, clock.seconds_since_start());
    end_run(inst, backends, feeds);
    std::exit(0);
  });
  if (backends.rig) {
    sim::PersistentRig& rig = *backends.rig;
    inst.host.add_pass_hook([&rig, &clock, &inst] { rig.pass(clock.seconds_since_start(), inst.st.HHH); });
  }
  if (backends.sim_board) {
    // The emulated board's beeper output (bit 2) sounds through the
    // computer's speakers for as long as it is set.
    sim::EmulatedPm515& board = *backends.sim_board;
    inst.host.add_pass_hook([&board, &display] { display.beeper((board.output_word() >> 2) & 1); });
  }
  inst.host.add_pass_hook([&runner, &clock] { runner.run_due(clock.seconds_since_start()); });
}

}  // namespace kvr
