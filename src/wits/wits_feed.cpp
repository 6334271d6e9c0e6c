// SPDX-License-Identifier: MIT

#include "wits/wits_feed.h"

#include <cmath>
#include <limits>

namespace kvr::wits {

// Sends WITS records over a link that may fail at any time, driven by the caller's poll passes and
// history records. start() must come first; until then poll() and record_written() do nothing.
// Each poll closes quiet trouble episodes, reopens the link if a retry is due, services it, and
// sends record 01 when its time has come. Messages are limited by episode, so a lasting fault does
// not flood the diagnostics.
Feed::Feed(const State& st, Clock& clock, FeedLink& link, std::string name, double interval_s, WellIdentity well,
           std::ostream& diagnostics)
    : st_(st),
      clock_(clock),
      link_(link),
      name_(std::move(name)),
      interval_s_(interval_s),
      well_(std::move(well)),
      diagnostics_(diagnostics) {
  // Both callbacks hold `this`, so the feed must stay at its address for as long as the link may
  // call them.
  link_.notice = [this](const std::string& text) {
    line() << text << "\n";
    diagnostics_.flush();
  };
  link_.trouble = [this](LinkTrouble kind, const std::string& text) { link_trouble(kind, text); };
}

std::ostream& Feed::line() { return diagnostics_ << "kvr: WITS feed " << name_ << ": "; }

void Feed::start() {
  started_ = true;
  std::string why;
  if (link_.open(why)) {
    in_episode_ = false;
  } else {
    failed(why);
  }
}

void Feed::failed(const std::string& why) {
  // Set on every failure, also the untold ones: a failure at 12 s is tried again from 17 s.
  retry_at_s_ = clock_.seconds_since_start() + kRetry_s;
  if (in_episode_) return;
  in_episode_ = true;
  line() << why << "; trying again every " << kRetry_s << " s\n";
  diagnostics_.flush();
}

namespace {

// What the end of a trouble's episode counts.
const char* counted(LinkTrouble kind) {
  switch (kind) {
    case LinkTrouble::kClientRefused:
      return "clients refused";
    case LinkTrouble::kPacketLeftOut:
      break;
  }
  return "packets left out";
}

}  // namespace

void Feed::link_trouble(LinkTrouble kind, const std::string& text) {
  TroubleEpisode& episode = troubles_[static_cast<size_t>(kind)];
  // Untold occurrences also move this time, so the quiet minute counts from the latest one.
  episode.last_s = clock_.seconds_since_start();
  if (episode.count++ > 0) return;
  line() << text << "; more are counted, not told, until there has been none for " << kTroubleQuiet_s << " s\n";
  diagnostics_.flush();
}

void Feed::end_troubles_when_quiet(double now_s) {
  for (size_t k = 0; k < troubles_.size(); ++k) {
    TroubleEpisode& episode = troubles_[k];
    if (episode.count == 0 || now_s - episode.last_s < kTroubleQuiet_s) continue;
    line() << "none for " << kTroubleQuiet_s << " s: " << episode.count << " " << counted(static_cast<LinkTrouble>(k))
           << " in all\n";
    diagnostics_.flush();
    episode.count = 0;
  }
}

int32_t Feed::next(int32_t& sequence) {
  // Wraps before adding, since going past the maximum would be signed overflow: 2147483647 is
  // followed by 1.
  sequence = sequence == std::numeric_limits<int32_t>::max() ? 1 : sequence + 1;
  return sequence;
}

void Feed::poll() {
  if (!started_) return;
  const double now_s = clock_.seconds_since_start();
  // Done before the link is looked at, so an episode can end while the link is down.
  end_troubles_when_quiet(now_s);
  std::string why;
  if (!link_.is_open()) {
    if (now_s < retry_at_s_) return;
    if (!link_.open(why)) {
      failed(why);
      return;
    }
    in_episode_ = false;
  }
  if (!link_.service(why)) {
    failed(why);
    return;
  }
  // Clock times are hundredths; the slack keeps a multiple of a decimal
  // interval (0.3 = 3 × 0.1) from slipping to the next pass.
  const double t = now_s + 1e-9;
  if (!sent_first_ || t >= next_record_01_s_) {
    sent_first_ = true;
    // The next multiple after t, not the last due time plus one interval: with 10 s, a pass at
    // 23.4 sets 30, and a jump to 95 sends one record and sets 100.
    next_record_01_s_ = (std::floor(t / interval_s_) + 1.0) * interval_s_;
    send(record_01(st_, clock_.now(), well_, next(sequence_01_), known()).text());
  }
}

void Feed::record_written(uint16_t index, const std::array<float, 6>& fields) {
  // Records written while the link is down are dropped, not queued, and use up no sequence number.
  if (!started_ || !link_.is_open()) return;
  send(record_02(st_, index, fields, clock_.now(), well_, next(sequence_02_), known()).text());
}

void Feed::send(const std::string& packet) {
  link_.send(packet);
  ++packets_sent_;
}

}  // namespace kvr::wits
