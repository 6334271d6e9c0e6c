// SPDX-License-Identifier: MIT

// The main loop: one pass per event or tick of the event poll, the
// shut-down after it, and the halt that ends clearing and upgrades.
#include "operator/alarm_notices.h"
#include "operator/auto_rules.h"
#include "operator/instrument.h"
#include "printing/reports.h"
#include "shared/depth_units.h"
#include "shared/gb2312.h"

namespace kvr {

void Instrument::main_loop_pass(uint16_t& key) {
  if (main_loop_pass_begins) main_loop_pass_begins();
  if (st.BEEP != 0) --st.BEEP;
  // History records and alarm log lines the disk refused are written again
  // here, outside the sampling cycle, and the operator is told what still
  // fails.
  history.retry_pending();
  if (alarms) alarms->retry_log();
  update_notices();
  // A printer that is not ready switches automatic printing off; a report
  // already due is printed all the same (and waits for the printer).
  if (!printer.ready() && (st.ZT & zt::kPrinting)) {
    kit.ask(10, 100, 20, 100, gb("不能打印!"), gb("打印机故障"));
    st.ZT &= static_cast<uint8_t>(~zt::kPrinting);
  }
  if (st.PRT != 0) prtdata(printer, st);
  main_menu.lamp();
  if (st.ZT & zt::kAuto) auto_rules(st);
  key = kit.button_menu(main_menu.menu, poll.geth());
  panel.parameters_update();
  commands.dispatch(key);
  if (st.QTZT == 0 && static_cast<double>(st.YYY[yyy::kGas]) > 4.8) {
    if (kit.ask(10, 100, 20, 100, gb("催化传感器超上限"), gb("切换到热导传感器吗？")))
      st.XXX[xxx::kThermalSensor] = 1.0f;
  }
}

void Instrument::update_notices() {
  Notices::Standing standing{};
  standing[Notices::kHistoryWrites] = history.write_trouble().failing();
  standing[Notices::kCmosWrites] = cmos.write_trouble().failing();
  standing[Notices::kDepthLimit] = st.JS >= kMaxDepthUnits;
  if (!alarms) return notices.show(standing);
  standing[Notices::kAlarmLogWrites] = alarms->log_trouble().failing();
  notices.show(standing, alarm_notices(alarms->active()));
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
  // Whatever the disk refused so far is offered to it once more.
  history.retry_pending();
  cmos.sync();
  kit.free_HZK();
  history.free_blocks();
}

}  // namespace kvr
