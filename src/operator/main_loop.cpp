// The main loop: one pass per event or tick of the event poll, the
// shut-down after it, and the halt that ends clearing and upgrades.
#include "operator/auto_rules.h"
#include "operator/instrument.h"
#include "shared/gb2312.h"

namespace kvr {

void Instrument::main_loop_pass(uint16_t& key) {
  if (st.BEEP != 0) --st.BEEP;
  // History records the disk refused are written again here, outside the
  // sampling cycle, where the operator can be told about the failure.
  history.retry_pending();
  // The printer check and the pending report come with the printing routines.
  main_menu.lamp();
  if (st.ZT & 0x01) auto_rules(st);
  key = kit.button_menu(main_menu.menu, poll.geth());
  panel.parameters_update();
  commands.dispatch(key);
  if (st.QTZT == 0 && static_cast<double>(st.YYY[5]) > 4.8) {
    if (kit.ask(10, 100, 20, 100, gb("催化传感器超上限"), gb("切换到热导传感器吗？"))) st.XXX[19] = 1.0f;
  }
}

void Instrument::run() {
  uint16_t key = 0;
  do {
    main_loop_pass(key);
  } while (key != code::kMouseRight);
}

void Instrument::halt() {
  halted_ = true;
  input.accepting = false;
  input.keys.clear();
  input.pushed_codes.clear();
  board.pm515obit(st.baseaddr, kPm515BeeperBit, 0);
  cmos.sync();
  for (;;) host.rest();
}

void Instrument::shut_down() {
  cmos.sync();
  kit.free_HZK();
  history.free_blocks();
}

}  // namespace kvr
