// SPDX-License-Identifier: MIT

// The real-time feed of the kvr program: which link the options and the
// settings file ask for, the Linux backend for it, and the feed's wiring
// into the running instrument.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "app/options.h"
#include "operator/instrument.h"
#include "platform/feed_link.h"
#include "settings/installation_settings.h"
#include "wits/wits_feed.h"
#include "wits/wits_records.h"
#include "wits/wits_target.h"

namespace kvr {

struct WitsChoice {
  wits::Target target;  // kind kOff: no feed
  double interval_s = wits::kDefaultInterval_s;
  wits::WellIdentity well;  // "wits_well", "wits_sidetrack"
};

// The command line wins over the settings file ("wits", "wits_interval"),
// key by key; the well's identity comes from the settings file alone. A
// malformed setting is reported in one line naming `settings_file` on
// `diagnostics`; the instrument then runs without the feed (a bad "wits"),
// with the default interval (a bad "wits_interval"), or with records that
// leave the well identifier or the sidetrack out (a bad "wits_well",
// "wits_sidetrack").
WitsChoice choose_wits(const Options& opt, const InstallationSettings& settings, const std::string& settings_file,
                       std::ostream& diagnostics);

// The link of a target; null for kOff.
std::unique_ptr<FeedLink> make_feed_link(const wits::Target& target);

// Once the instrument runs: record 01 from every poll pass, record 02 from
// the sampling cycle's hand-off of each new record (read back from the
// history store, so that what goes out is what was stored), and what the
// sampling cycle and the lag depth know beside the shared tables.
void attach_wits_feed(Instrument& inst, wits::Feed& feed);

}  // namespace kvr
