// SPDX-License-Identifier: MIT

// The alarms of the live instrument (switched on by the installer: setting
// `alarms = on`, or --alarms on). The sampling cycle runs them on every
// pass, behind every screen, dialog and printer wait: its first step asks
// for the beeper, its last hands over the values of the pass
// (alarm_rules.h judges them). Every event — raised, acknowledged by the
// operator, cleared — is written to "alarms.log" at once (alarm_log.h).
//
// While an alarm is raised and not acknowledged the beeper (digital output
// bit 2, kPm515BeeperBit) sounds the alarm pattern, whatever the beeper
// switch (zt::kBeeper) says: bursts of three 0.2 s tones, 0.2 s apart, one burst every 2 s —
// unlike the cuttings beep, whose tones and pauses last a second each. The
// operator's key acknowledges every alarm that sounds and the pattern
// stops; an alarm that is raised later sounds again. An alarm that clears
// is no longer acknowledged: when it comes back it sounds anew.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "acquisition/alarm_log.h"
#include "acquisition/alarm_rules.h"
#include "platform/clock.h"
#include "shared/state.h"

namespace kvr {

// Whether the alarm pattern has the beeper on at `t_hundredths` after it
// began: on for 0–20, 40–60 and 80–100 of every 200 hundredths.
bool alarm_pattern_on(int64_t t_hundredths);

class Alarms {
 public:
  Alarms(Clock& clock, const std::filesystem::path& workdir);

  // The sampling cycle's first step: the beeper output while an alarm
  // sounds (its pattern at the time of the previous pass), off once on the
  // pass after the last one stopped sounding, nullopt otherwise (the
  // cuttings beep has the output as before).
  std::optional<bool> take_beeper_bit();
  // The sampling cycle's last step: the values of this pass, at the
  // clock's monotonic reading `now_hundredths`.
  void judge(const State& st, int64_t now_hundredths);
  // The operator's key: every alarm that sounds is acknowledged (one log
  // line each) and the pattern stops.
  void acknowledge(const State& st);

  struct Active {
    AlarmKind kind;
    bool acknowledged;
    float value;
    float limit;
  };
  // The alarms raised now, in the order of AlarmKind.
  std::vector<Active> active() const;
  // Whether alarm `kind` is raised now, and whether the operator has
  // acknowledged it since.
  bool raised(AlarmKind kind) const { return rules_.raised(kind); }
  bool acknowledged(AlarmKind kind) const { return raised(kind) && acknowledged_[static_cast<size_t>(kind)]; }
  bool sounding() const;

  // The log's failure episode, and a retry of what it holds back (the main
  // loop's, once a pass).
  const WriteTrouble& log_trouble() const { return log_.trouble(); }
  void retry_log() { log_.retry(); }

 private:
  void log(const State& st, std::string_view event, AlarmKind kind, float value, float limit);

  Clock& clock_;
  AlarmRules rules_;
  AlarmLog log_;
  std::array<bool, kAlarmKinds> acknowledged_{};
  std::optional<int64_t> last_hundredths_;
  int64_t pattern_start_ = 0;  // when the alarms last began to sound
  bool sounded_ = false;       // the beeper had the pattern at the last take
};

}  // namespace kvr
