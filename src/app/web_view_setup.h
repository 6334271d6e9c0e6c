// SPDX-License-Identifier: MIT

// The read-only live view of the kvr program: where it listens (the
// command line's --http wins over the settings file's "http"), its token
// ("http_token"), the server for it, and its wiring into the running
// instrument: the panel's figures as the panel writes them, the lamps, the
// clock, the screen and the stored hole depth, read in the pass.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "app/options.h"
#include "operator/instrument.h"
#include "platform/http_server.h"
#include "settings/installation_settings.h"
#include "web_view/web_view.h"

namespace kvr {

struct RunningWebView {
  std::unique_ptr<web::WebView> view;
  std::unique_ptr<HttpServer> server;
};

// The live state of the instrument as the web view sends it.
web::LiveState live_state(const Instrument& inst);

// Starts the web view when the command line or the settings file asks for
// it, and hooks it into every pass. Returns an exit status (2, with one
// line on `diagnostics`) for a bad --http or one that names an address
// beyond the loopback interface without an http_token in the settings; a
// bad setting is reported the same way and leaves the view off, the
// instrument running.
std::optional<int> start_web_view(const Options& opt, const InstallationSettings& settings,
                                  const std::string& settings_file, Instrument& inst,
                                  std::unique_ptr<RunningWebView>& out, std::ostream& diagnostics);

}  // namespace kvr
