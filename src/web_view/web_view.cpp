// SPDX-License-Identifier: MIT

#include "web_view/web_view.h"

#include <cmath>
#include <cstdlib>

#include "history/history_export.h"
#include "ui/screenshot.h"
#include "web_view/access.h"
#include "web_view/pages.h"
#include "well_log/well_log.h"

namespace kvr::web {

// The state as every stream sends it: one server-sent event, numbered.
struct Broadcast {
  std::string event;
  // Starts at 0, as a stream's sent_ does, so nothing goes out until refresh_broadcast has filled
  // in the first event and counted it as version 1.
  uint64_t version = 0;
};

namespace {

// Shares the one Broadcast that WebView rewrites in place, so it needs no queue of its own. Its
// share also raises the use count by which refresh_broadcast tells that someone is watching.
class EventStream : public HttpStream {
 public:
  explicit EventStream(std::shared_ptr<const Broadcast> b) : broadcast_(b) {}
  // An untouched `out` means there is nothing to send this time. sent_ moves on only when the
  // event has been copied whole, so one that does not fit is tried again at a later call; a stream
  // that last sent version 3 and finds version 6 sends just 6.
  bool next(std::string& out, size_t room) override {
    // A browser that reads slowly gets the newest state when it can take
    // it, never a queue of old ones.
    if (broadcast_->version == sent_ || broadcast_->event.size() > room) return true;
    out = broadcast_->event;
    sent_ = broadcast_->version;
    return true;
  }

 private:
  std::shared_ptr<const Broadcast> broadcast_;
  uint64_t sent_ = 0;
};

// Every answer is of the instrument as it is now: nothing may be kept.
HttpResponse& fresh(HttpResponse& r) {
  // Appends without looking for earlier copies, so it must run once per response: handle() does it
  // for answers ready in the pass, the wrapped job in later() for the rest.
  r.headers.emplace_back("Cache-Control", "no-store");
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  return r;
}

HttpResponse text(int status, std::string body) {
  return HttpResponse{status, "text/plain; charset=utf-8", {}, std::move(body) + "\n"};
}

// An argument left out is no error: it gives nothing and leaves `bad` alone. `bad` is only ever
// set, never cleared, so one flag can gather the outcome of several calls.
std::optional<double> metres(const HttpRequest& r, const char* name, bool& bad) {
  const auto v = r.argument(name);
  if (!v) return std::nullopt;
  char* end = nullptr;
  const double m = std::strtod(v->c_str(), &end);
  // Empty text needs its own test, because strtod then stops on the terminator just as after a
  // full number. "12.5m" fails on the "m" left over, and the negated range test also turns away
  // NaN, which compares false with everything.
  if (v->empty() || *end != '\0' || !(m >= 0.0 && m <= 6000.0)) {
    bad = true;
    return std::nullopt;
  }
  return m;
}

// The well fields a request names, with kvr-export's option names; a value
// that could not stand in a LAS header refuses the request.
std::optional<WellHeader> well_header(const HttpRequest& r, std::string& why) {
  WellHeader h;
  const std::pair<const char*, std::string*> fields[] = {
      {"comp", &h.company},  {"well", &h.well},    {"fld", &h.field}, {"loc", &h.location},
      {"prov", &h.province}, {"srvc", &h.service}, {"date", &h.date}, {"uwi", &h.uwi}};
  // Stops at the first bad value, with `why` naming its option. Arguments left out keep the
  // WellHeader's defaults.
  for (const auto& [name, value] : fields) {
    if (auto v = r.argument(name)) {
      if (auto problem = header_value_problem(*v)) {
        why = std::string("invalid ") + name + ": " + *problem;
        return std::nullopt;
      }
      *value = *v;
    }
  }
  return h;
}

}  // namespace

WebView::WebView(Config config, Sources sources, std::ostream& diagnostics)
    : config_(std::move(config)),
      sources_(std::move(sources)),
      diagnostics_(diagnostics),
      broadcast_(std::make_shared<Broadcast>()),
      worker_(std::make_unique<RenderWorker>()) {}

WebView::~WebView() = default;

// The handler holds a bare `this`, so the view must outlive the server that calls it.
HttpServer::Handler WebView::handler() {
  return [this](const HttpRequest& r) { return handle(r); };
}

// Keeps just a pointer, so the server must live as long as poll() is called. The pointer stays set
// when opening fails, which is what lets poll() try again.
void WebView::serve(HttpServer& server) {
  server_ = &server;
  server_->notice = [this](const std::string& line) {
    diagnostics_ << "kvr: web view " << config_.name << ": " << line << "\n";
  };
  std::string why;
  if (!server_->open(why)) failed(why);
}

// Each failure moves the next try on, but only the first of an episode is reported. A failure at
// 10 s sets the next try to 15 s; if that fails too, it moves to 20 s without another line.
void WebView::failed(const std::string& why) {
  retry_at_s_ = sources_.seconds_since_start() + kRetry_s;
  if (in_episode_) return;
  in_episode_ = true;
  diagnostics_ << "kvr: web view " << config_.name << ": " << why << "; trying again every " << kRetry_s << " s\n";
  diagnostics_.flush();
}

void WebView::refresh_broadcast(bool now) {
  // The streams hold the broadcast too: only then is anyone watching.
  if (!now && broadcast_.use_count() <= 1) return;
  // The mark is compared before the JSON is built, so a pass in which nothing changed costs one
  // call. A forced refresh records it too, so the next poll does not send the same state again.
  const uint64_t mark = sources_.change_mark();
  if (!now && mark == last_mark_) return;
  last_mark_ = mark;
  // The blank line ends a server-sent event, so the JSON itself must hold no line break.
  broadcast_->event = "data: " + live_json(sources_.live()) + "\n\n";
  ++broadcast_->version;
}

void WebView::poll() {
  if (!server_) return;
  std::string why;
  if (!server_->is_open()) {
    if (sources_.seconds_since_start() < retry_at_s_) return;
    if (!server_->open(why)) {
      failed(why);
      return;
    }
    in_episode_ = false;
  }
  // Finished answers and the new state are handed over before the server is serviced, so that both
  // can start out in this same pass. While the server is closed, poll() returns earlier and the
  // answers stay with the worker.
  for (auto& [ticket, response] : worker_->take_finished()) server_->answer_later(ticket, std::move(response));
  refresh_broadcast(false);
  if (!server_->service(why)) failed(why);
}

// The job runs on the worker's thread after the request is gone, so it must own copies of all it
// uses. A refused job still uses up its ticket number; numbers need only be distinct.
HttpAnswer WebView::later(RenderWorker::Job job) {
  HttpAnswer a;
  const uint64_t ticket = next_ticket_++;
  if (!worker_->submit(ticket, [job = std::move(job)] {
        HttpResponse r = job();
        return fresh(r);
      })) {
    a.response = text(503, "busy drawing other pages; try again in a moment");
    a.response.headers.emplace_back("Retry-After", "1");
    return a;
  }
  a.kind = HttpAnswer::Kind::kLater;
  a.ticket = ticket;
  return a;
}

HttpAnswer WebView::handle(const HttpRequest& r) {
  HttpAnswer a = route(r);
  if (a.kind != HttpAnswer::Kind::kLater) fresh(a.response);
  return a;
}

// The method is checked first, then the token, then the path, so an unknown page asked for without
// a needed token gives 401 and not 404.
HttpAnswer WebView::route(const HttpRequest& r) {
  HttpAnswer a;
  if (r.method != "GET" && r.method != "HEAD") {
    a.response = text(405, "this view is read-only: GET and HEAD only");
    a.response.headers.emplace_back("Allow", "GET, HEAD");
    return a;
  }
  if (!may_read(r, config_.token)) {
    a.response = text(401, "a token is needed (Authorization: Bearer TOKEN, or ?token=TOKEN)");
    a.response.headers.emplace_back("WWW-Authenticate", "Bearer realm=\"kvr\"");
    return a;
  }
  const std::string& p = r.path;
  if (p == "/" || p == "/log") {
    a.response.content_type = "text/html; charset=utf-8";
    a.response.body = std::string(p == "/" ? live_page_html() : log_page_html());
  } else if (p == "/live.json") {
    a.response.content_type = "application/json";
    a.response.body = live_json(sources_.live()) + "\n";
  } else if (p == "/events") {
    a.response.content_type = "text/event-stream";
    // Leaves before a stream is made: HEAD wants the headers alone, and a stream would count as a
    // watcher.
    if (r.method == "HEAD") return a;
    // A newcomer gets the state at once.
    refresh_broadcast(true);
    a.kind = HttpAnswer::Kind::kStream;
    // The forced refresh has made the version at least 1 while the new stream's sent_ is 0, so its
    // first next() has an event to send.
    a.stream = std::make_unique<EventStream>(broadcast_);
  } else if (p == "/screen.png") {
    const LiveState now = sources_.live();
    // Copied in the pass, together with the time, so that the header tells the moment of the
    // picture. The shared pointer keeps copies of the job from copying the pixels.
    auto pixels = std::make_shared<Screen>(sources_.screen());
    const std::string time = now.date + "T" + now.time;
    return later([pixels, time] {
      HttpResponse out{200, "image/png", {{"X-Instrument-Time", time}}, {}};
      std::vector<uint8_t> png;
      std::string why;
      if (!ui::encode_png(ui::screen_picture(*pixels), png, why)) return text(500, why);
      out.body.assign(png.begin(), png.end());
      return out;
    });
  } else if (p == "/export.las" || p == "/export.csv" || p == "/log.svg") {
    const auto last = sources_.last_record();
    if (!last) {
      a.response = text(404, "the hole is not 0.1 m deep yet: there is no record");
      return a;
    }
    std::string why;
    const auto header = well_header(r, why);
    if (!header) {
      a.response = text(400, why);
      return a;
    }
    well_log::LogRequest log;
    log.header = *header;
    bool bad = false;
    log.from_m = metres(r, "from", bad);
    log.to_m = metres(r, "to", bad);
    // `latest` counts back from the deepest record and overrides `from`: with record 12345 (1234.5
    // m) and latest=100 the log starts at 1134.5 m. In a hole shallower than that it starts at 0.
    if (auto latest = metres(r, "latest", bad); latest && !bad) log.from_m = std::max(0.0, *last / 10.0 - *latest);
    if (auto scale = r.argument("scale")) {
      // Comparing the text with the three allowed values first means std::stoi below never meets
      // anything it could throw on.
      bad |= *scale != "200" && *scale != "500" && *scale != "1000";
      if (!bad) log.scale = std::stoi(*scale);
    }
    if (bad) {
      a.response = text(400, "from, to and latest are metres (0 to 6000); scale is 200, 500 or 1000");
      return a;
    }
    const std::filesystem::path dir = config_.workdir;
    // `kind` is a copy because `p` refers into the request, which the job may outlive.
    return later([dir, last = *last, log, kind = p] {
      std::string error, warning;
      const auto extract = read_history_for_export(dir, last, error, warning);
      if (!extract) return text(404, error);
      HttpResponse out;
      if (kind == "/log.svg") {
        std::vector<uint8_t> svg;
        if (!well_log::draw_well_log(*extract, log, well_log::LogFormat::kSvg, svg, error)) return text(404, error);
        out.content_type = "image/svg+xml";
        out.body.assign(svg.begin(), svg.end());
      } else if (kind == "/export.las") {
        out.content_type = "text/plain; charset=us-ascii";
        out.headers.emplace_back("Content-Disposition", "inline; filename=\"kvr.las\"");
        // The exports carry the whole extract; from, to, latest and scale shape the SVG alone,
        // though a bad value refuses all three pages.
        out.body = las_text(*extract, log.header);
      } else {
        out.content_type = "text/csv; charset=us-ascii";
        out.headers.emplace_back("Content-Disposition", "inline; filename=\"kvr.csv\"");
        out.body = csv_text(*extract);
      }
      return out;
    });
  } else {
    a.response = text(404, "no such page; try /");
  }
  return a;
}

}  // namespace kvr::web
