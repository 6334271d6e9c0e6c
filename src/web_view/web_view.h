// SPDX-License-Identifier: MIT

// The read-only live view over HTTP, beside the WITS feed: pages for a
// browser on the rig PC or in the office.
//   /             the eight figures, the lamps, date and time, the alarms,
//                 kept current by server-sent events (/events)
//   /live.json    the same state once
//   /log          the whole-well log page; /log.svg the log itself
//                 (?from=M&to=M or ?latest=M, &scale=200|500|1000)
//   /screen.png   the instrument's screen as it is now
//   /export.las, /export.csv   the history as kvr-export writes it
// Only GET and HEAD; anything else is 405. Nothing changes the instrument.
//
// It never holds up a pass: the server is serviced once per pass without
// waiting, the state goes out once a second (and when a lamp changes) to
// each browser only as fast as it reads, and the slow pages are made on the
// render worker's thread. A server that fails is opened again every few
// seconds, with one line on the diagnostics per failure episode.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "platform/http_server.h"
#include "platform/screen.h"
#include "web_view/live_state.h"
#include "web_view/render_worker.h"

namespace kvr::web {

// What the web view reads of the running instrument, in the pass.
struct Sources {
  std::function<LiveState()> live;
  // A number that changes when the live state must go out again: the
  // instrument's second and its lamps.
  std::function<uint64_t()> change_mark;
  std::function<const Screen&()> screen;
  // The record of the stored hole depth; nothing below 0.1 m.
  std::function<std::optional<uint32_t>()> last_record;
  std::function<double()> seconds_since_start;
};

// The state as every event stream sends it (web_view.cpp).
struct Broadcast;

struct Config {
  std::string name;               // where it listens, for messages
  std::string token;              // empty: none asked for
  std::filesystem::path workdir;  // the history's directory
};

class WebView {
 public:
  static constexpr double kRetry_s = 5.0;

  WebView(Config config, Sources sources, std::ostream& diagnostics);
  ~WebView();

  // The handler to make the server with.
  HttpServer::Handler handler();
  // Opens the server (a failure starts an episode and the retries).
  void serve(HttpServer& server);
  // Once per pass.
  void poll();

  HttpAnswer handle(const HttpRequest& request);

 private:
  HttpAnswer route(const HttpRequest& request);
  HttpAnswer later(RenderWorker::Job job);
  void failed(const std::string& why);
  // The state goes out again when it changed (now: whether or not).
  void refresh_broadcast(bool now);

  Config config_;
  Sources sources_;
  std::ostream& diagnostics_;
  HttpServer* server_ = nullptr;
  std::shared_ptr<Broadcast> broadcast_;
  uint64_t last_mark_ = 0;
  uint64_t next_ticket_ = 1;
  double retry_at_s_ = 0.0;
  bool in_episode_ = false;
  std::unique_ptr<RenderWorker> worker_;
};

}  // namespace kvr::web
