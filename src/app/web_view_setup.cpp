// SPDX-License-Identifier: MIT

#include "app/web_view_setup.h"

#include <cstdio>

#include "operator/alarm_notices.h"
#include "operator/panel.h"
#include "platform/linux_http_server.h"
#include "shared/gb2312.h"
#include "shared/printable.h"
#include "web_view/access.h"
#include "wits/wits_target.h"

namespace kvr {

web::LiveState live_state(const Instrument& inst) {
  const State& st = inst.st;
  web::LiveState live;
  for (size_t slot = 0; slot < live.figures.size(); ++slot) {
    // The lowest bit of DS picks one of two layouts: DS = 3 uses row 1. The entry found there
    // indexes both the label in YT and the value in YYY, which keeps name, unit and figure
    // together.
    const int i = st.dispord[st.DS % 2][slot];
    const Label& l = st.YT[static_cast<size_t>(i)];
    live.figures[slot] = {utf8_from_gb(l.name), utf8_from_gb(l.unit),
                          Panel::figure_text(l, st.YYY[static_cast<size_t>(i)])};
  }
  // Lamp k is bit k of ZT: a value of 5 lights lamps 0 and 2.
  for (size_t k = 0; k < live.lamps.size(); ++k)
    live.lamps[k] = {utf8_from_gb(st.zj_state[k]), ((st.ZT >> k) & 1) != 0};
  const DateTime now = inst.platform.clock.now();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", now.date.year, now.date.month, now.date.day);
  live.date = buf;
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", now.time.hour, now.time.minute, now.time.second);
  live.time = buf;
  live.hole_depth_m = st.YYY[yyy::kHoleDepth];
  // Each standing alarm as the notice over the curve window words it.
  if (inst.alarms)
    for (const Notices::Text& notice : alarm_notices(inst.alarms->active()))
      live.alarms.push_back(utf8_from_gb(notice.title) + " " + utf8_from_gb(notice.prompt));
  return live;
}

std::optional<int> start_web_view(const Options& opt, const InstallationSettings& settings,
                                  const std::string& settings_file, Instrument& inst,
                                  std::unique_ptr<RunningWebView>& out, std::ostream& diagnostics) {
  const bool from_command_line = opt.http.has_value();
  const std::optional<std::string> text = from_command_line ? opt.http : settings.value("http");
  // The option replaces the setting altogether, so --http off keeps the view off even when the
  // settings file gives an address.
  if (!text || *text == "off") return std::nullopt;
  const std::string where = from_command_line ? "--http" : "settings file " + settings_file + ": http";
  // Yields exit status 2 for a bad option and nullopt for a bad setting. nullopt is also the
  // result of a successful start, so only a filled `out` tells the caller that a view is running.
  const auto refuse = [&](const std::string& why) -> std::optional<int> {
    diagnostics << "kvr: " << where << ": " << why << (from_command_line ? "" : "; running without the web view")
                << "\n";
    return from_command_line ? std::optional<int>(2) : std::nullopt;
  };
  // The same [ADDRESS:]PORT as the WITS feed's TCP listener.
  std::string why;
  const auto target = wits::parse_target("tcp:" + *text, why);
  if (!target || target->kind != wits::Target::Kind::kTcp)
    return refuse("invalid value '" + printable(*text) + "' ([ADDRESS:]PORT or off)");
  const std::string token = settings.value("http_token").value_or("");
  if (token.empty() && !web::is_loopback(target->address))
    return refuse("the web view on " + target->address +
                  " is open to the network: set http_token in the settings file first");

  // Cuts off four characters, the length of the "tcp:" put in front for the parser above.
  const std::string name = target->describe().substr(4);
  web::Sources sources;
  sources.live = [&inst] { return live_state(inst); };
  // The time of day is read again only when the steady clock says its
  // second is over (a pass costs a reading of the steady clock, not a
  // conversion to the time of day), and at once when a lamp changes.
  struct SecondWatch {
    // Lies below any steady reading from zero up, so the first call reads the time of day.
    int64_t next_hundredths = -1;
    uint64_t second = 0;
  };
  // The shared_ptr lets a lambda that is not mutable update the watch, and copies of the callable
  // share one watch.
  sources.change_mark = [&inst, watch = std::make_shared<SecondWatch>()] {
    Clock& clock = inst.platform.clock;
    const int64_t steady = clock.monotonic_hundredths();
    if (steady >= watch->next_hundredths) {
      const DateTime now = clock.now();
      // Not a true day count, only a number that differs for each date and grows with it; 13 and
      // 32 exceed the largest month and day. 31 January 2024 gives 842047 and 1 February 842049.
      const int64_t day = (int64_t{now.date.year} * 13 + now.date.month) * 32 + now.date.day;
      watch->second =
          static_cast<uint64_t>(day * 86400 + now.time.hour * 3600 + now.time.minute * 60 + now.time.second);
      // The wait lasts to the end of the current second: at 37 hundredths past, the next reading
      // is due in 63.
      watch->next_hundredths = steady + (100 - now.time.hundredths);
    }
    // The low eight bits are kept for the six lamp bits and the second sits above them, so a
    // change of either gives a new mark.
    return watch->second << 8 | (inst.st.ZT & 0x3Fu);
  };
  // The return type is spelled out because a lambda would otherwise return a copy of the screen.
  sources.screen = [&inst]() -> const Screen& { return inst.screen; };
  // The record number is JS without its last four decimal digits: 30250 gives record 3. Below
  // 10000 there is no record yet.
  sources.last_record = [&inst]() -> std::optional<uint32_t> {
    if (inst.st.JS < 10000) return std::nullopt;
    return static_cast<uint32_t>(inst.st.JS / 10000);
  };
  sources.seconds_since_start = [&inst] { return inst.platform.clock.seconds_since_start(); };
  auto running = std::make_unique<RunningWebView>();
  running->view =
      std::make_unique<web::WebView>(web::Config{name, token, inst.platform.workdir}, std::move(sources), diagnostics);
  // The server takes its handler from the view, so the view must exist first. RunningWebView
  // declares the view first too, so the server is destroyed before it.
  running->server = make_http_server(target->address, target->port, HttpLimits{}, running->view->handler());
  running->view->serve(*running->server);
  // The view stays at its address when `running` moves into `out`, so the pointer remains good.
  // The caller must keep `out` for as long as passes run.
  inst.host.add_pass_hook([view = running->view.get()] { view->poll(); });
  out = std::move(running);
  return std::nullopt;
}

}  // namespace kvr
