// SPDX-License-Identifier: MIT

#include "operator/alarm_notices.h"

#include <string>

#include "shared/gb2312.h"

namespace kvr {
namespace {

// Turns the raised alarms into title and prompt texts, one notice for each alarm and in the order
// given. An alarm's kind is the index into a fixed table of names.
struct Words {
  std::string name;   // the title
  std::string bound;  // the limit's name in the prompt
};

// In the order of AlarmKind, GB2312.
const std::array<Words, kAlarmKinds>& words() {
  static const std::array<Words, kAlarmKinds> w = {
      Words{gb("总烃报警"), gb("上限")},
      Words{gb("钻压报警"), gb("上限")},
      Words{gb("井涌报警"), gb("上限")},
      Words{gb("井漏报警"), gb("下限")},
  };
  return w;
}

}  // namespace

std::vector<Notices::Text> alarm_notices(const std::vector<Alarms::Active>& active) {
  // Carries its own leading space, so it can follow the name directly.
  static const std::string acknowledged = gb(" 已确认");
  std::vector<Notices::Text> notices;
  for (const Alarms::Active& a : active) {
    // A kind added to kAlarmKinds without a row in the table would compile and show empty names.
    const Words& w = words()[static_cast<size_t>(a.kind)];
    const std::string unit(alarm_unit(a.kind));
    notices.push_back(
        {w.name + (a.acknowledged ? acknowledged : ""),
         alarm_value_text(a.kind, a.value) + unit + " " + w.bound + alarm_value_text(a.kind, a.limit) + unit});
  }
  return notices;
}

}  // namespace kvr
