// SPDX-License-Identifier: MIT

#include "app/pass_hooks.h"

#include <cstdlib>

namespace kvr {

void add_pass_hooks(Instrument& inst, Backends& backends, ScriptRunner& runner) {
  Clock& clock = *backends.clock;
  Display& display = *backends.display;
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
  inst.host.add_pass_hook([&inst, &backends, &display] {
    if (!display.quit_requested()) return;
    // Closing the window ends the program as the right mouse button does.
    inst.shut_down();
    backends.save_rig();
    std::exit(0);
  });
}

}  // namespace kvr
