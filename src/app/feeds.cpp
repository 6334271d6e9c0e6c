// SPDX-License-Identifier: MIT

#include "app/feeds.h"

#include <iostream>

#include "app/wits_setup.h"

namespace kvr {

// Picks the feeds the options and settings ask for and brings them up in steps. The constructor
// starts the WITS feed over its link but only stores the Sparkplug choice. attach() ties both to
// the instrument and creates the edge node, so stop() has a node to stop only after attach() has
// made one.
Feeds::Feeds(const Options& opt, const ProgramSettings& settings, Instrument& inst, Clock& clock) {
  const WitsChoice wits_choice = choose_wits(opt, settings.values, settings.file, std::cerr);
  wits_link_ = make_feed_link(wits_choice.target);
  if (wits_link_) {
    // wits_link_ is declared before wits_, so the feed is destroyed before the link it was given.
    wits_ = std::make_unique<wits::Feed>(inst.st, clock, *wits_link_, wits_choice.target.describe(),
                                         wits_choice.interval_s, wits_choice.well, std::cerr);
    wits_->start();
  }
  sparkplug_choice_ = choose_sparkplug(opt, settings.values, settings.file, std::cerr);
}

std::optional<int> Feeds::open_web_view(const Options& opt, const ProgramSettings& settings, Instrument& inst) {
  return start_web_view(opt, settings.values, settings.file, inst, web_view_, std::cerr);
}

void Feeds::attach(Instrument& inst) {
  if (wits_) attach_wits_feed(inst, *wits_);
  if (sparkplug_choice_) edge_node_ = attach_sparkplug_node(inst, *sparkplug_choice_, std::cerr);
}

void Feeds::stop() {
  if (edge_node_) edge_node_->stop();
}

}  // namespace kvr
