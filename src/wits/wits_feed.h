// SPDX-License-Identifier: MIT

// The real-time feed: WITS level 0 packets for the rig's other systems (an
// electronic drilling recorder, a WITSML server, a remote centre). Record
// 01 goes out every interval of the instrument's clock, record 02 at each
// new 0.1 m history record; each record numbered in its own sequence from
// 1 at the start.
//
// The feed never disturbs the instrument. It runs from the poll pass and
// from the sampling cycle's record hand-off, and everything it does there
// is a little formatting and writes that never wait (the link's job). A
// link that fails (the port taken, the serial adapter unplugged) is closed
// and opened again quietly every few seconds; the installer gets one line
// on the diagnostics per failure episode, from the failure until the link
// works again. The link's troubles that may come many times a second — a
// client refused because the link serves its most already, a packet left
// out because the line does not take them fast enough — are told by the
// episode too: one line at the first, then none until a minute of the
// clock has gone by without one, when one more line says how many there
// were in all.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "platform/clock.h"
#include "platform/feed_link.h"
#include "shared/state.h"
#include "wits/wits_records.h"

namespace kvr::wits {

class Feed {
 public:
  // Seconds between two attempts to open a failed link.
  static constexpr double kRetry_s = 5.0;
  // Seconds without a recurring trouble that end its episode.
  static constexpr double kTroubleQuiet_s = 60.0;

  // `name` is the link as the installer wrote it, for messages; `well` the
  // identity the records carry.
  Feed(const State& st, Clock& clock, FeedLink& link, std::string name, double interval_s, WellIdentity well,
       std::ostream& diagnostics);

  // Opens the link (a failure starts an episode and the retries).
  void start();
  // Once per poll pass: the link's own work, a reopen when one is due, and
  // record 01 at each interval of the clock (seconds since start: at the
  // first pass, then at every multiple of the interval; a clock that jumps
  // ahead gives one record, not a burst).
  void poll();
  // The sampling cycle handed the history store record `index` with these
  // fields (record order): record 02 goes out at once.
  void record_written(uint16_t index, const std::array<float, 6>& fields);

  // What the instrument knows beside its shared tables, asked for each
  // record. Unset: nothing (the values that depend on it are left out).
  std::function<Knowledge()> knowledge;

  long packets_sent() const { return packets_sent_; }

 private:
  void send(const std::string& packet);
  void failed(const std::string& why);
  void link_trouble(LinkTrouble kind, const std::string& line);
  // Ends each trouble's episode once the clock has gone kTroubleQuiet_s
  // past its last occurrence.
  void end_troubles_when_quiet(double now_s);
  Knowledge known() const { return knowledge ? knowledge() : Knowledge{}; }
  // The next number of a record's sequence: 1, 2, … up to the largest long
  // integer of WITS, then 1 again.
  static int32_t next(int32_t& sequence);
  std::ostream& line();

  const State& st_;
  Clock& clock_;
  FeedLink& link_;
  std::string name_;
  double interval_s_;
  WellIdentity well_;
  std::ostream& diagnostics_;
  bool started_ = false;
  bool sent_first_ = false;
  double next_record_01_s_ = 0.0;
  double retry_at_s_ = 0.0;
  bool in_episode_ = false;
  // Each recurring trouble's episode: occurrences since it began (0: none
  // going on) and the time of the last.
  struct TroubleEpisode {
    long count = 0;
    double last_s = 0.0;
  };
  std::array<TroubleEpisode, kLinkTroubleKinds> troubles_{};
  int32_t sequence_01_ = 0;
  int32_t sequence_02_ = 0;
  long packets_sent_ = 0;
};

}  // namespace kvr::wits
