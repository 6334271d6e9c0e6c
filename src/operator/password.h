// SPDX-License-Identifier: MIT

// The access password that guards the commands which destroy data or change
// calibration (upgrade, clear data, encoder calibration, sensor ranges), and
// its change command "口令设置". The password is a whole number kept only in
// the CMOS bytes 120–123 (0 = none) and read afresh at every check; the
// number typed is PS, compared after truncation toward zero.
#pragma once

#include <cstdint>
#include <optional>

#include "operator/wininp.h"
#include "settings/cmos_store.h"
#include "shared/state.h"

namespace kvr {

class AccessPassword {
 public:
  // master_code: the installation's code that stands in for a lost old
  // password in the change (never in a check); nullopt when none is set up.
  AccessPassword(State& st, CmosStore& cmos, InputWindow& window, std::optional<int32_t> master_code)
      : st_(st), cmos_(cmos), window_(window), master_code_(master_code) {}

  // 1 when access is granted: no password is stored, or the operator typed
  // it. 0 when the dialog was declined or the number was wrong; a refusal
  // shows no message.
  int chkpasw();
  // The change command: asks for the old password (unless none is stored;
  // the master code is accepted in its place), then for the new one, and
  // stores it. 0 removes the password. Any decline or wrong entry ends it
  // silently with nothing changed.
  void change_password();

 private:
  // Opens the password dialog with an empty entry; true when confirmed.
  bool ask_number(const char* title_utf8);

  State& st_;
  CmosStore& cmos_;
  InputWindow& window_;
  std::optional<int32_t> master_code_;
};

}  // namespace kvr
