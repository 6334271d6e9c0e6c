// SPDX-License-Identifier: MIT

// The live view in a real browser: Debian's chromium, headless, driven
// through the DevTools protocol, watching the kvr program drill on the
// simulated rig (virtual clock at the wall clock's pace). The page's eight
// figures against the state dump of the same second, the lamps against a
// scripted change, /screen.png against the screenshot, the log page, the
// token on an address beyond the loopback interface, and a POST.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "shared/gb2312.h"
#include "shared/state.h"
#include "support/browser.h"
#include "support/child_process.h"
#include "support/png_reader.h"
#include "support/run_kvr.h"
#include "support/socket_client.h"

namespace kvr::test {
namespace {

using Clock = std::chrono::steady_clock;

std::string trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The instrument's time of day as seconds since the scripts' start at 09:05:07.
int seconds_since_start(const std::string& hms) {
  const int h = std::stoi(hms.substr(0, 2)), m = std::stoi(hms.substr(3, 2)), s = std::stoi(hms.substr(6, 2));
  return (h * 3600 + m * 60 + s) - (9 * 3600 + 5 * 60 + 7);
}

void wait_for_port(uint16_t port, ChildProcess& kvr) {
  SocketClient probe(port, 20.0);
  ASSERT_TRUE(probe.connected()) << "the web view does not listen on " << port << ": " << kvr.err();
}

std::string read_page(Browser& b, const std::string& session) {
  const nlohmann::json v =
      b.evaluate(session,
                 "JSON.stringify({time: document.getElementById('time').textContent,"
                 " figures: [...document.querySelectorAll('.figure .value')].map(e => e.textContent),"
                 " names: [...document.querySelectorAll('.figure .name')].map(e => e.textContent),"
                 " lamps: [...document.querySelectorAll('.lamp')].map(e => e.classList.contains('on')),"
                 " alarms: document.querySelectorAll('#alarms li').length})");
  return v.is_string() ? v.get<std::string>() : "";
}

TEST(LiveViewInABrowser, FiguresLampsAndLogFollowTheDrillingInstrument) {
  Browser browser;
  ASSERT_TRUE(browser.problem().empty()) << browser.problem();
  TempDir dir;
  ASSERT_EQ(run_program(dir.path(), KVR_BINARY, {"--write-demo-setup"}).status, 0);
  const uint16_t port = free_loopback_port();
  std::string script;
  for (int t = 1; t <= 11; ++t) {
    script += std::to_string(t) + " dump d-" + std::to_string(t) + ".json\n";
    if (t == 5) script += "5 key 3\n5 dump lamp.json\n";
  }
  script += "14 end\n";
  ChildProcess kvr(
      dir.path(), KVR_BINARY,
      kvr_arguments(dir.path(), script, {"--rig", "drilling", "--speed", "1", "--http", std::to_string(port)}), "kvr");
  wait_for_port(port, kvr);
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  const std::string page = browser.open(base + "/");
  ASSERT_FALSE(page.empty()) << browser.problem();

  // Read the page every 100 ms until the instrument's second 10.
  std::vector<nlohmann::json> readings;
  std::optional<Clock::time_point> lamp_on;
  std::optional<Clock::time_point> key_applied;
  const auto give_up = Clock::now() + std::chrono::seconds(25);
  for (int shown = 0; Clock::now() < give_up && shown < 10 && kvr.running();) {
    const std::string text = read_page(browser, page);
    if (!key_applied && std::filesystem::exists(dir / "lamp.json")) key_applied = Clock::now();
    if (!text.empty()) {
      readings.push_back(nlohmann::json::parse(text));
      const std::string time = readings.back()["time"];
      if (time[0] != '-') shown = seconds_since_start(time);
      if (!lamp_on && readings.back()["lamps"][3].get<bool>() && key_applied) lamp_on = Clock::now();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The README's pictures, when asked for (scripts/docs-pictures.sh).
  const char* pictures = std::getenv("KVR_DOC_PICTURES");
  if (pictures) write_bytes(std::filesystem::path(pictures) / "live-view.png", browser.screenshot(page));
  ASSERT_TRUE(key_applied) << "the script never pressed the key: " << kvr.err();
  ASSERT_TRUE(lamp_on) << "the lamp of automatic printing never came on";
  EXPECT_LE(std::chrono::duration<double>(*lamp_on - *key_applied).count(), 2.0);

  // The log page renders the latest 100 m.
  const std::string log = browser.open(base + "/log");
  ASSERT_FALSE(log.empty()) << browser.problem();
  nlohmann::json drawn;
  for (int i = 0; i < 100 && !drawn.is_number(); ++i) {
    drawn = browser.evaluate(log,
                             "document.body.dataset.rendered ? document.querySelectorAll('#log polyline.curve').length"
                             " : null");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(drawn.is_number()) << browser.problem();
  EXPECT_GE(drawn.get<int>(), 5);
  if (pictures) write_bytes(std::filesystem::path(pictures) / "live-log.png", browser.screenshot(log));
  EXPECT_EQ(browser.evaluate(log, "document.querySelector('#log svg text').textContent").get<std::string>(),
            "钻井录井图  Whole-well drilling log");
  const nlohmann::json range = browser.evaluate(log,
                                                "[...document.querySelectorAll('#log svg text')].some(t => "
                                                "/14\\d\\d\\.\\d – 15\\d\\d\\.\\d m/.test(t.textContent))");
  EXPECT_EQ(range, true);
  // A POST is refused as the read-only view refuses anything but GET and HEAD.
  EXPECT_EQ(browser.evaluate(log, "fetch('/live.json', {method: 'POST', body: 'x'}).then(r => r.status)"), 405);
  EXPECT_EQ(browser.evaluate(log, "fetch('/', {method: 'DELETE'}).then(r => r.status)"), 405);
  EXPECT_EQ(browser.evaluate(log, "fetch('/nothing-here').then(r => r.status)"), 404);
  ASSERT_EQ(kvr.wait(30), 0) << kvr.err();

  // Each reading: the figures the panel shows for the state dumped in the
  // same second, with the panel's names, and no alarm (the alarms are off).
  const State labels;
  std::map<int, size_t> seconds;
  std::set<std::string> hook_heights;
  for (const nlohmann::json& r : readings) {
    if (r["time"].get<std::string>()[0] == '-') continue;  // before the first event
    const int t = seconds_since_start(r["time"]);
    // In second 5 the key sends the state again in the middle of the
    // second, with the lamp on: later than the dump at its start.
    if (t < 1 || t > 11 || t == 5) continue;
    const nlohmann::json dump = read_json(dir / ("d-" + std::to_string(t) + ".json"));
    const int ds = dump["DS"];
    for (size_t slot = 0; slot < 8; ++slot) {
      const int i = labels.dispord[static_cast<size_t>(ds)][slot];
      const Label& l = labels.YT[static_cast<size_t>(i)];
      const float v = dump["YYY"][static_cast<size_t>(i)].get<float>();
      EXPECT_EQ(trimmed(r["figures"][slot]), trimmed(label_text(l, v))) << "slot " << slot << " at " << r["time"];
      EXPECT_EQ(r["names"][slot].get<std::string>(), utf8_from_gb(l.name));
    }
    for (size_t k = 0; k < 6; ++k) EXPECT_EQ(r["lamps"][k].get<bool>(), ((dump["ZT"].get<int>() >> k) & 1) != 0);
    EXPECT_EQ(r["alarms"], 0);
    ++seconds[t];
    hook_heights.insert(r["figures"][7].get<std::string>());
  }
  // At least once a second: every second between the first and the last
  // reading was seen, and the rig moved the hook meanwhile.
  ASSERT_GE(seconds.size(), 6u);
  const int first = seconds.begin()->first, last = seconds.rbegin()->first;
  EXPECT_EQ(static_cast<int>(seconds.size()), last - first + 1 - (first <= 5 && last >= 5));
  EXPECT_GE(hook_heights.size(), 3u);
}

TEST(LiveViewInABrowser, OnAnotherAddressTheTokenIsNeededAndTheScreenIsTheScreenshot) {
  TempDir dir;
  ASSERT_EQ(run_program(dir.path(), KVR_BINARY, {"--write-demo-setup"}).status, 0);
  const uint16_t port = free_loopback_port();
  {
    const RunResult r = run_kvr(dir.path(), "1 end\n", {"--http", "0.0.0.0:" + std::to_string(port)});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "kvr: --http: the web view on 0.0.0.0 is open to the network: set http_token in the settings file "
              "first\n");
  }
  {
    std::ofstream conf(dir / "kvr.conf");
    conf << "http = 0.0.0.0:" << port << "\nhttp_token = tank-7-Yx2\n";
  }
  ::chmod((dir / "kvr.conf").c_str(), 0600);
  std::string script;
  for (int h = 25; h <= 700; h += 25)
    script += std::to_string(h / 100.0) + " screenshot s-" + std::to_string(h) + ".png\n";
  script += "8 end\n";
  ChildProcess kvr(dir.path(), KVR_BINARY, kvr_arguments(dir.path(), script, {"--speed", "1"}), "kvr");
  wait_for_port(port, kvr);
  Browser browser;
  ASSERT_TRUE(browser.problem().empty()) << browser.problem();
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  const std::string page = browser.open(base + "/?token=tank-7-Yx2");
  ASSERT_FALSE(page.empty()) << browser.problem();
  nlohmann::json time;
  for (int i = 0; i < 60 && !(time.is_string() && time.get<std::string>() != "--:--:--"); ++i) {
    time = browser.evaluate(page, "document.getElementById('time').textContent");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(time, "--:--:--") << "the page shows no state through its token";
  const std::pair<std::string, int> asked[] = {
      {"fetch('/live.json').then(r => r.status)", 401},
      {"fetch('/live.json?token=tank-7-Yx1').then(r => r.status)", 401},
      {"fetch('/live.json?token=tank-7-Yx2').then(r => r.status)", 200},
      {"fetch('/export.csv', {headers: {Authorization: 'Bearer tank-7-Yx2'}}).then(r => r.status)", 200},
      {"fetch('/export.csv', {headers: {Authorization: 'Bearer tank-7-Yx2x'}}).then(r => r.status)", 401},
      {"fetch('/events').then(r => r.status)", 401},
      {"fetch('/live.json?token=tank-7-Yx2', {method: 'POST'}).then(r => r.status)", 405},
  };
  for (const auto& [js, status] : asked) EXPECT_EQ(browser.evaluate(page, js), status) << js;

  // The screen as the browser gets it, with the instrument's second it
  // was taken in: the same pixels and palette as a screenshot taken in
  // that second (four of them, a quarter of a second apart: the screen
  // may change within the second).
  const nlohmann::json fetched = browser.evaluate(
      page,
      "fetch('/screen.png?token=tank-7-Yx2').then(async r => ({time: r.headers.get('X-Instrument-Time'),"
      " type: r.headers.get('Content-Type'),"
      " bytes: btoa(String.fromCharCode(...new Uint8Array(await r.arrayBuffer())))}))");
  ASSERT_TRUE(fetched.is_object()) << browser.problem();
  EXPECT_EQ(fetched["type"], "image/png");
  ASSERT_EQ(kvr.wait(30), 0) << kvr.err();
  const std::string b64 = fetched["bytes"];
  std::vector<uint8_t> png;
  {
    static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    uint32_t bits = 0;
    int count = 0;
    for (char c : b64) {
      const size_t v = digits.find(c);
      if (v == std::string::npos) continue;
      bits = (bits << 6) | static_cast<uint32_t>(v);
      count += 6;
      if (count >= 8) png.push_back(static_cast<uint8_t>(bits >> (count -= 8)));
    }
  }
  write_bytes(dir / "web.png", png);
  IndexedPng web, shot;
  std::string error;
  ASSERT_TRUE(read_indexed_png((dir / "web.png").string(), web, error)) << error;
  const int second = seconds_since_start(fetched["time"].get<std::string>().substr(11));
  int compared = 0, equal = 0;
  for (int h = second * 100; h < second * 100 + 100; h += 25) {
    if (!read_indexed_png((dir / ("s-" + std::to_string(h) + ".png")).string(), shot, error)) continue;
    ++compared;
    equal += web.palette == shot.palette && web.pixels == shot.pixels;
  }
  EXPECT_GE(compared, 1) << "no screenshot of second " << second;
  EXPECT_GE(equal, 1) << "/screen.png is none of the " << compared << " screenshots of second " << second;
}

}  // namespace
}  // namespace kvr::test
