// SPDX-License-Identifier: MIT

// The kvr program's feeds for the rig's other systems (the WITS level 0
// feed, the Sparkplug edge node, the read-only live view for a web
// browser), as the options and the settings file ask for them. A feed's link
// opens before start-up, so that a client can connect while the history
// loads; what it sends goes out once the instrument runs.
#pragma once

#include <memory>
#include <optional>

#include "app/options.h"
#include "app/program_settings.h"
#include "app/sparkplug_setup.h"
#include "app/web_view_setup.h"
#include "operator/instrument.h"
#include "platform/clock.h"
#include "platform/feed_link.h"
#include "wits/wits_feed.h"

namespace kvr {

class Feeds {
 public:
  // Opens the links asked for; a malformed setting is told on stderr.
  Feeds(const Options& opt, const ProgramSettings& settings, Instrument& inst, Clock& clock);

  // The live view, serving from the next pass on; an exit status (2) for
  // a --http it must refuse, told on stderr.
  std::optional<int> open_web_view(const Options& opt, const ProgramSettings& settings, Instrument& inst);

  // Once the instrument has started: the feeds take its passes and records.
  void attach(Instrument& inst);
  // After the instrument's shut-down: the edge node says goodbye to its broker.
  void stop();

 private:
  std::unique_ptr<FeedLink> wits_link_;
  std::unique_ptr<wits::Feed> wits_;
  std::optional<sparkplug::NodeSettings> sparkplug_choice_;
  std::unique_ptr<SparkplugNode> edge_node_;
  std::unique_ptr<RunningWebView> web_view_;
};

}  // namespace kvr
