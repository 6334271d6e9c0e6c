// SPDX-License-Identifier: MIT

// The real window as a person uses it: kvr with its SDL window on an X
// server (Xvfb), driven with real X input through xdotool — typed digits,
// Enter, Left-Shift with the arrows, clicks on the buttons and the scroll
// bars, a resize, F11 to full screen and back, a right click to end — and
// checked from the state dumps and from pictures of the X screen, which
// must show exactly what the instrument drew. Skipped, with the reason,
// only where no X server can be started.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl_display.h"
#include "shared/le_bytes.h"
#include "support/png_reader.h"
#include "support/run_kvr.h"
#include "support/window/x_screen.h"
#include "support/window/x_server.h"

namespace kvr::test {
namespace {

using Clock = std::chrono::steady_clock;

std::string xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"xdotool"};
  all.insert(all.end(), args.begin(), args.end());
  const RunResult r = run_program(".", "/usr/bin/env", all, 20);
  EXPECT_EQ(r.status, 0) << "xdotool failed: " << r.err;
  return r.out;
}

struct Geometry {
  int x = 0, y = 0, w = 0, h = 0;
};

Geometry window_geometry(const std::string& wid);

// The window's geometry once `ok` holds for it (or after five seconds).
Geometry geometry_when(const std::string& wid, const std::function<bool(const Geometry&)>& ok) {
  const auto until = Clock::now() + std::chrono::seconds(5);
  Geometry g = window_geometry(wid);
  while (!ok(g) && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    g = window_geometry(wid);
  }
  // The window has its size; let the instrument draw it once more.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  return g;
}

Geometry window_geometry(const std::string& wid) {
  Geometry g;
  const std::string out = xdotool({"getwindowgeometry", "--shell", wid});
  std::sscanf(out.c_str() + out.find("X="), "X=%d", &g.x);
  std::sscanf(out.c_str() + out.find("Y="), "Y=%d", &g.y);
  std::sscanf(out.c_str() + out.find("WIDTH="), "WIDTH=%d", &g.w);
  std::sscanf(out.c_str() + out.find("HEIGHT="), "HEIGHT=%d", &g.h);
  return g;
}

// The instrument being driven: its working directory, its window, the
// dumps and screenshots its script writes as it goes.
class Driven {
 public:
  static constexpr int kLooks = 1200;  // a dump every 0.1 s and a screenshot every 0.2 s for two minutes

  explicit Driven(const TempDir& dir) : dir_(dir) {
    EXPECT_EQ(run_program(dir.path(), KVR_BINARY, {"--write-demo-setup"}).status, 0);
    std::ofstream s(dir / "look.txt");
    for (int i = 1; i <= kLooks; ++i) {
      s << i / 10.0 << " dump d" << i << ".json\n";
      if (i % 2 == 0) s << i / 10.0 << " screenshot s" << i << ".png\n";
    }
    s << kLooks / 10.0 + 1 << " end\n";
  }

  void start(const std::vector<std::string>& options = {}) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ignore_system_library_leaks();
    kvr_ = std::make_unique<Child>(dir_.path(), [&] {
      std::vector<std::string> argv = {KVR_BINARY, "--display", "sdl", "--rig", "none", "--script", "look.txt"};
      argv.insert(argv.end(), options.begin(), options.end());
      return argv;
    }());
    wid_ = xdotool({"search", "--sync", "--name", "KVR"});
    while (!wid_.empty() && (wid_.back() == '\n' || wid_.back() == ' ')) wid_.pop_back();
    if (wid_.find('\n') != std::string::npos) wid_ = wid_.substr(0, wid_.find('\n'));
    xdotool({"windowfocus", "--sync", wid_});
    ASSERT_TRUE(wait_for([](const nlohmann::json&) { return true; })) << "no state dump from the instrument";
  }

  // The newest dump that reads whole.
  std::optional<nlohmann::json> latest() const {
    for (int i = kLooks; i >= 1; --i) {
      const auto f = dir_ / ("d" + std::to_string(i) + ".json");
      if (!std::filesystem::exists(f)) continue;
      try {
        return read_json(f);
      } catch (...) {
        continue;  // being written this moment
      }
    }
    return std::nullopt;
  }

  bool wait_for(const std::function<bool(const nlohmann::json&)>& ok, double timeout_s = 10) const {
    const auto until = Clock::now() + std::chrono::duration<double>(timeout_s);
    while (Clock::now() < until) {
      if (auto d = latest(); d && ok(*d)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // The instrument's own screenshot taken after this moment.
  IndexedPng screenshot_after() const {
    int newest = 0;
    for (int i = 2; i <= kLooks; i += 2)
      if (std::filesystem::exists(dir_ / ("s" + std::to_string(i) + ".png"))) newest = i;
    // The next one, once the one after it has begun (so it is whole).
    IndexedPng png;
    const int next = newest + 2;
    const auto until = Clock::now() + std::chrono::seconds(10);
    for (; Clock::now() < until; std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
      std::string error;
      if (std::filesystem::exists(dir_ / ("s" + std::to_string(next + 2) + ".png")) &&
          read_indexed_png((dir_ / ("s" + std::to_string(next) + ".png")).string(), png, error))
        return png;
    }
    ADD_FAILURE() << "no screenshot from the instrument";
    return png;
  }

  // Window coordinates of a framebuffer pixel's centre.
  std::pair<int, int> to_window(int fx, int fy) const {
    const Geometry g = window_geometry(wid_);
    const PictureRect p = picture_rect(g.w, g.h);
    return {p.x + (2 * fx + 1) * p.w / (2 * Screen::kWidth), p.y + (2 * fy + 1) * p.h / (2 * Screen::kHeight)};
  }
  void click(int fx, int fy, int button = 1) {
    const auto [x, y] = to_window(fx, fy);
    xdotool({"mousemove", "--window", wid_, std::to_string(x), std::to_string(y), "click", std::to_string(button)});
  }

  const std::string& wid() const { return wid_; }
  Child& process() { return *kvr_; }

 private:
  const TempDir& dir_;
  std::unique_ptr<Child> kvr_;
  std::string wid_;
};

// The picture part of the X screen against the instrument's framebuffer,
// pixel for pixel at a whole scale; the clock box, which changes every
// second, is left out. Returns the number of pixels that differ.
long compare_picture(const ScreenPicture& c, const Geometry& g, const IndexedPng& fb) {
  const PictureRect p = picture_rect(g.w, g.h);
  const int k = p.w / Screen::kWidth;
  long differ = 0;
  for (int y = 0; y < Screen::kHeight; ++y)
    for (int x = 0; x < Screen::kWidth; ++x) {
      if (x >= 544 && x < 624 && y >= 14 && y < 44) continue;
      const auto& want = fb.palette[fb.at(x, y)];
      const Rgb got = c.at(g.x + p.x + x * k + k / 2, g.y + p.y + y * k + k / 2);
      differ += !(got == Rgb{want[0], want[1], want[2]});
    }
  return differ;
}

// The X screen once it shows what the instrument drew: a window that was
// just resized, or an instrument that was slow to start (under the
// sanitizers), may present the new picture a few frames later. `differ`
// is the difference of the last look.
ScreenPicture settled_capture(XServer& x, const Geometry& g, const Driven& kvr, long& differ) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    ScreenPicture shot = x.capture();
    differ = compare_picture(shot, g, kvr.screenshot_after());
    if (differ == 0 || std::chrono::steady_clock::now() > until) return shot;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Everything of the window outside the picture has one colour.
bool border_is_plain(const ScreenPicture& c, const Geometry& g) {
  const PictureRect p = picture_rect(g.w, g.h);
  const Rgb border = c.at(g.x, g.y);
  for (int y = 0; y < g.h; y += 3)
    for (int x = 0; x < g.w; x += 3) {
      const bool inside = x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h;
      if (!inside && !(c.at(g.x + x, g.y + y) == border)) return false;
    }
  return true;
}

const std::filesystem::path kShots = std::filesystem::path(KVR_BUILD_DIR) / "window-test";

TEST(RealWindow, DrivenWithXInputResizedAndFullScreen) {
  XServer x(1600, 1200);
  if (!x.failure().empty()) GTEST_SKIP() << "no X server for the real window: " << x.failure();
  TempDir dir;
  Driven kvr(dir);
  kvr.start();
  ASSERT_FALSE(HasFatalFailure());
  const std::string wid = kvr.wid();

  // On a 1600×1200 screen the window opens at twice the picture's size.
  Geometry g = window_geometry(wid);
  EXPECT_EQ(g.w, 1292);
  EXPECT_EQ(g.h, 972);
  const int Newpos0 = kvr.latest()->at("Newpos").get<int>();
  ASSERT_GT(Newpos0, 100) << "the demo well's curve can scroll";

  // Typed digits and Enter: "口令设置" (6), a new password typed into the
  // input window, Enter.
  xdotool({"key", "6"});
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  xdotool({"type", "--delay", "60", "4321"});
  xdotool({"key", "Return"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  xdotool({"key", "Return"});  // "是" in the question that follows
  // "自动打印" (3) and "鸣音开关" (4) typed on the keyboard.
  xdotool({"type", "--delay", "60", "34"});
  EXPECT_TRUE(kvr.wait_for([](const nlohmann::json& d) { return (d["ZT"].get<int>() & 0x18) == 0x18; }))
      << "printing and beeper switched on by the keys";

  // Left Shift with the arrows scrolls the curve: up a row, right a curve.
  xdotool({"key", "shift+Up"});
  xdotool({"key", "shift+Right"});
  EXPECT_TRUE(kvr.wait_for([&](const nlohmann::json& d) {
    return d["Newpos"].get<int>() == Newpos0 - 1 && d["HNewpos"].get<int>() == 1;
  })) << "Left-Shift arrows";

  // Clicks: "鸣音开关" off again, the vertical bar's up arrow, the
  // horizontal bar's right arrow.
  kvr.click(404, 387);
  EXPECT_TRUE(kvr.wait_for([](const nlohmann::json& d) { return (d["ZT"].get<int>() & 0x18) == 0x08; }))
      << "a click on the beeper button";
  kvr.click(615, 99);
  kvr.click(599, 351);
  EXPECT_TRUE(kvr.wait_for([&](const nlohmann::json& d) {
    return d["Newpos"].get<int>() == Newpos0 - 2 && d["HNewpos"].get<int>() == 2;
  })) << "clicks on the scroll bars";

  // The X screen shows exactly what the instrument drew.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  long differ = 0;
  ScreenPicture shot = settled_capture(x, g, kvr, differ);
  EXPECT_EQ(differ, 0) << "the window at scale 2";
  save_png(shot, kShots / "window.png");

  // Resized by hand: 4:3 at the largest whole scale that fits, in the border.
  xdotool({"windowsize", "--sync", wid, "1000", "700"});
  g = geometry_when(wid, [](const Geometry& w) { return w.w == 1000 && w.h == 700; });
  ASSERT_EQ(g.w, 1000);
  ASSERT_EQ(g.h, 700);
  shot = settled_capture(x, g, kvr, differ);
  EXPECT_EQ(differ, 0) << "the resized window at scale 1";
  EXPECT_TRUE(border_is_plain(shot, g));
  save_png(shot, kShots / "resized.png");
  kvr.click(319, 387);  // "自动打印" off, in the resized window
  EXPECT_TRUE(kvr.wait_for([](const nlohmann::json& d) { return (d["ZT"].get<int>() & 0x08) == 0; }))
      << "a click in the resized window";

  // F11: full screen, the picture twice its size in the middle.
  xdotool({"key", "F11"});
  g = geometry_when(wid, [](const Geometry& w) { return w.w == 1600 && w.h == 1200; });
  EXPECT_EQ(g.w, 1600);
  EXPECT_EQ(g.h, 1200);
  shot = settled_capture(x, g, kvr, differ);
  EXPECT_EQ(differ, 0) << "full screen at scale 2";
  EXPECT_TRUE(border_is_plain(shot, g));
  save_png(shot, kShots / "fullscreen.png");
  kvr.click(415, 351);  // the horizontal bar's left arrow
  EXPECT_TRUE(kvr.wait_for([](const nlohmann::json& d) { return d["HNewpos"].get<int>() == 1; }))
      << "a click on the full screen";
  // F11 never reached the instrument as a key: nothing else changed.
  EXPECT_EQ(kvr.latest()->at("Newpos").get<int>(), Newpos0 - 2);

  // F11 again: back to the window.
  xdotool({"key", "F11"});
  g = geometry_when(wid, [](const Geometry& w) { return w.w < 1600; });
  EXPECT_EQ(g.w, 1000) << "the window's size before";
  EXPECT_EQ(g.h, 700);

  // The right button ends the instrument, with its normal shut-down.
  kvr.click(300, 200, 3);
  const auto status = kvr.process().wait(10);
  ASSERT_TRUE(status.has_value()) << "the right click did not end the program";
  EXPECT_EQ(*status, 0);
  const auto cmos = read_bytes(dir / "cmos.bin");
  EXPECT_EQ(le::get_i32(&cmos[120]), 4321) << "the password typed into the input window";
}

TEST(RealWindow, FitsOnADesktopSmallerThanTheWindow) {
  XServer x(640, 480);
  if (!x.failure().empty()) GTEST_SKIP() << "no X server for the real window: " << x.failure();
  TempDir dir;
  Driven kvr(dir);
  kvr.start();
  ASSERT_FALSE(HasFatalFailure());
  const Geometry g = window_geometry(kvr.wid());
  EXPECT_LE(g.x + g.w, 640);
  EXPECT_LE(g.y + g.h, 480);
  EXPECT_GE(g.w, 480) << "as large as fits";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  save_png(x.capture(), kShots / "small-desktop.png");
  // The scaled-down picture still takes clicks where they land.
  kvr.click(319, 387);
  EXPECT_TRUE(kvr.wait_for([](const nlohmann::json& d) { return (d["ZT"].get<int>() & 0x08) != 0; }))
      << "a click on the scaled-down picture";
  kvr.click(300, 200, 3);
  const auto status = kvr.process().wait(10);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
}

TEST(RealWindow, OpensFullScreenWhenAsked) {
  XServer x(1024, 768);
  if (!x.failure().empty()) GTEST_SKIP() << "no X server for the real window: " << x.failure();
  TempDir dir;
  Driven kvr(dir);
  kvr.start({"--fullscreen"});
  ASSERT_FALSE(HasFatalFailure());
  const Geometry g = geometry_when(kvr.wid(), [](const Geometry& w) { return w.w == 1024 && w.h == 768; });
  EXPECT_EQ(g.x, 0);
  EXPECT_EQ(g.y, 0);
  EXPECT_EQ(g.w, 1024);
  EXPECT_EQ(g.h, 768);
  long differ = 0;
  const ScreenPicture shot = settled_capture(x, g, kvr, differ);
  EXPECT_EQ(differ, 0) << "full screen at scale 1";
  EXPECT_TRUE(border_is_plain(shot, g));
  kvr.click(300, 200, 3);
  const auto status = kvr.process().wait(10);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace kvr::test
