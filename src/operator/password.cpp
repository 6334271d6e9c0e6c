// SPDX-License-Identifier: MIT

#include "operator/password.h"

#include "shared/gb2312.h"
#include "shared/truncate.h"

namespace kvr {

bool AccessPassword::ask_number(const char* title_utf8) {
  st_.PS = 0.0f;
  // Typed at the rig in view of others: the window shows marks, not digits.
  return window_.wininp(30, 200, 20, 80, gb(title_utf8), &st_.PS, 6, 0, true) == 1;
}

int AccessPassword::chkpasw() {
  const int32_t stored = cmos_.loadcmos(cmos_map::kPassword);
  if (stored == 0) return 1;
  if (!ask_number("请输入口令")) return 0;
  return trunc32(st_.PS) == stored ? 1 : 0;
}

void AccessPassword::change_password() {
  st_.PS = 0.0f;
  const int32_t stored = cmos_.loadcmos(cmos_map::kPassword);
  if (stored != 0) {
    if (!ask_number("请输入原口令")) return;
    const int32_t typed = trunc32(st_.PS);
    if (typed != stored && !(master_code_ && typed == *master_code_)) return;
  }
  if (!ask_number("请设置新口令")) return;
  cmos_.savecmos(cmos_map::kPassword, trunc32(st_.PS));
  // A password change is rare and must survive a power cut that follows it.
  cmos_.sync();
}

}  // namespace kvr
